// TdxMemData: the in-memory table.
//
// Records live only in memory, in a record store (TdxRecordStore) of
// fixed-size byte blocks laid out by the field storage descriptors
// (TdxMemFields): per field one null-flag byte (1 = value) and the value
// slot. A string value's slot refers to its text where the store holds it,
// so a block stays small and a loaded file's texts are used where they lie;
// GetFieldData still hands out the zero-terminated text. What a value is and
// does follows its field type's row (memtable::FieldTypeOf). Blocks are
// located through a list of references, so inserting or deleting moves
// references, not records. Every table owns the hidden auto-increment field
// "RecId", its first field. Closing the table discards every record.
//
// The table reads and writes the delimited text file (LoadDelimitedFile,
// SaveDelimitedFile) and locates records by key (Locate, Lookup,
// FindRecNoByValue). Failures raise the EDataError family with the exact
// texts users see; messages that name the table start with its component
// name. Single-threaded.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memtable/dataset.h"
#include "memtable/mem_fields.h"
#include "memtable/record_store.h"
#include "memtable/variant.h"

namespace spisotek {

class TdxMemIndexes;
class TdxMemPersistent;
namespace memtable {
class TSortValues;
}

// A record id as a bookmark; empty is the absent bookmark.
using TBookmark = std::optional<int32_t>;

enum TLocateOption { loCaseInsensitive, loPartialKey };

// Set of TLocateOption: TLocateOptions{loCaseInsensitive, loPartialKey}.
class TLocateOptions {
  public:
    constexpr TLocateOptions() = default;
    constexpr TLocateOptions(std::initializer_list<TLocateOption> options) {
        for (TLocateOption option : options) {
            bits_ = static_cast<uint8_t>(bits_ | (1u << option));
        }
    }
    constexpr bool Contains(TLocateOption option) const { return (bits_ >> option) & 1u; }
    constexpr bool Empty() const { return bits_ == 0; }

  private:
    uint8_t bits_ = 0;
};

enum TdxSortOption { soDesc, soCaseInsensitive };

class TdxSortOptions {
  public:
    constexpr TdxSortOptions() = default;
    constexpr TdxSortOptions(std::initializer_list<TdxSortOption> options) {
        for (TdxSortOption option : options) {
            bits_ = static_cast<uint8_t>(bits_ | (1u << option));
        }
    }
    constexpr bool Contains(TdxSortOption option) const { return (bits_ >> option) & 1u; }
    constexpr bool operator==(const TdxSortOptions&) const = default;

  private:
    uint8_t bits_ = 0;
};

class TdxMemData : public TDataSet {
  public:
    explicit TdxMemData(std::string name);
    ~TdxMemData() override;

    // The hidden auto-increment field, always the first field.
    TField& RecIdField() const { return Field(0); }

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    char Delimiter() const { return delimiter_; }
    void SetDelimiter(char delimiter) { delimiter_ = delimiter; }
    TdxSortOptions SortOptions() const { return sortOptions_; }
    // A different set is stored and the sort applied.
    void SetSortOptions(TdxSortOptions options);
    // The field that keeps the store sorted. A different name is stored and
    // the sort applied; the same name only looks the field up again.
    const std::string& SortedField() const { return sortedFieldName_; }
    void SetSortedField(std::string_view name);
    // The field the store is sorted by now; nullptr when none applies.
    TField* SortField() const { return sortField_; }
    TdxMemIndexes& Indexes() { return *indexes_; }
    TdxMemPersistent& Persistent() { return *persistent_; }

    // Settings are being read (as from a stored form); Loaded() ends it:
    // indexes take their remembered names and poLoad data is loaded.
    void BeginLoading();
    virtual void Loaded();
    bool LoadingSettings() const { return loadingSettings_; }

    // Bookmarks are record ids. GotoBookmark raises "Bookmark not found"
    // for an id not in the store.
    TBookmark GetBookmark() const;
    void GotoBookmark(TBookmark bookmark);
    bool BookmarkValid(TBookmark bookmark) const;
    int CompareBookmarks(TBookmark a, TBookmark b) const;

    // Recomputes calculated and lookup values of every record (lookup
    // fields ask their open lookup table), then returns to the record it
    // started from.
    void Refresh();

    // Assigns the filter-record event and rebuilds the filter.
    void SetOnFilterRecord(TFilterRecordEvent event);
    // Whether a filter hides records now.
    bool FilteringInForce() const { return filtering_; }

    // Replaces the records with stored table data (see TdxMemPersistent).
    void LoadPersistentData(std::string_view data);

    int RecordCount() override;
    int RecNo() override;
    void SetRecNo(int recNo) override;

    // Record id (bookmark) of the active record; -1 when none.
    int32_t CurrentRecordId() const;

    // Replaces the records with the file's (tab-separated, header line of
    // field names). Raises EFOpenError naming the file when it cannot be read,
    // and the errors of refused values, keeping the records of earlier lines.
    void LoadDelimitedFile(const std::string& fileName);
    // The same from bytes already in memory.
    void LoadDelimitedData(std::string_view data);
    // Writes the data fields of every visible record; nothing when closed.
    void SaveDelimitedFile(const std::string& fileName);

    // Moves to the first record whose key fields (names joined by ';') match.
    bool Locate(std::string_view keyFields, const TVariant& keyValues, TLocateOptions options);
    // resultField of the first exact match; the cursor does not move.
    TVariant Lookup(std::string_view keyFields, const TVariant& keyValues,
                    std::string_view resultField);
    // 1-based store position of the first record whose field equals value, or -1.
    int FindRecNoByValue(const TVariant& value, std::string_view fieldName);

    // Compares two stored values of one type (nullptr = absent): -1, 0, 1.
    // ftString: zero-terminated text; ftWideString: std::u16string.
    int CompareValues(const void* a, const void* b, TFieldType type, bool caseInsensitive) const;
    // A byte string whose byte order is CompareValues' order (with the same
    // case option); false, key empty, for types that are never ordered.
    // Both come from the type's one order (memtable::TValueOrder): a NaN
    // orders after every number and equals only a NaN, -0 equals 0.
    static bool ValueSortKey(const void* value, TFieldType type, bool caseInsensitive,
                             std::string& key);
    // Whether a table can store fields of this type (the 21 stored types).
    static bool IsSupportedType(TFieldType type);

    const void* GetFieldData(const TField& field) const override;
    bool GetFieldText(const TField& field, std::string_view& text) const override;
    void SetFieldData(TField& field, const void* value) override;

  protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return opened_; }
    void InternalFirst() override;
    void InternalLast() override;
    TGetResult GetRecord(TGetMode mode, bool doCheck) override;
    void InternalInitRecord(TBookmarkFlag flag) override;
    void InternalEdit() override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    void InternalSetToActiveRecord() override;
    bool CanModify() const override { return !readOnly_ || internalMode_; }
    void ClearCalcFields() override;
    void InternalFilterChanged() override;

    void DoBeforeOpen() override;
    void DoAfterOpen() override;
    void DoBeforeClose() override;
    void DoAfterClose() override;
    void DoBeforeInsert() override;
    void DoAfterInsert() override;
    void DoBeforePost() override;
    void DoAfterPost() override;
    void DoAfterCancel() override;
    void DoOnNewRecord() override;

    bool InternalMode() const { return internalMode_; }
    void SetInternalMode(bool on) { internalMode_ = on; }
    // The descriptors of the open table; nullptr when closed.
    const TdxMemFields* MemFields() const { return memFields_.get(); }

  private:
    // A record outside the store: the edit buffer and the calculation buffer.
    struct RecordBuffer {
        std::vector<unsigned char> data;
        // Per text descriptor: a text the store holds, or (no data) the
        // buffer's own text.
        std::vector<std::string_view> textRefs;
        std::vector<std::string> texts;
        std::vector<std::u16string> wide;  // per wide-text descriptor
        std::vector<std::string> blobs;    // per blob field
        int32_t recordId = 0;
        TBookmarkFlag bookmarkFlag = bfCurrent;
    };
    // A key value of Locate in the stored form of its field.
    struct KeyValue;

    // Field values (field_data.cpp), navigation (navigation.cpp) and
    // editing (editing.cpp).
    // The buffer the state reads and writes; nullptr where it reads a stored
    // block or nothing.
    const RecordBuffer* StateBuffer() const;
    RecordBuffer* ActiveBuffer();
    const unsigned char* ActiveData() const;
    // The buffer whose data this is; nullptr for a stored block.
    const RecordBuffer* BufferOf(const unsigned char* data) const;
    bool CursorValid() const { return store_ && cursor_ >= 0 && cursor_ < store_->Count(); }
    // Records in the store; 0 when closed.
    int StoreCount() const { return store_ ? store_->Count() : 0; }
    const TdxMemField& Descriptor(const TField& field) const {
        return memFields_->Item(FieldBinding(field));
    }
    // The descriptor of a field stored in the record block; nullptr for a
    // blob field or one without storage.
    const TdxMemField* DescriptorOrNull(const TField& field) const;
    void CopyRecordToBuffer(int rawIndex, RecordBuffer& buffer) const;
    void ApplyAutoIncrement(unsigned char* block, bool byPost);
    int FindRecordIndexById(int32_t recordId) const;

    // Key location (locate.cpp) and the delimited file (delimited_file.cpp).
    std::vector<TField*> ResolveKeyFields(std::string_view keyFields) const;
    KeyValue ConvertKey(const TdxMemField* desc, const TVariant& value) const;
    bool MatchKey(const KeyValue& key, int rawIndex, TLocateOptions options) const;
    int SearchRecord(std::string_view keyFields, const TVariant& keyValues, TLocateOptions options);
    // Loads text[0, size); text[size] exists and the bytes may be changed:
    // string values are cut and terminated where they lie.
    void LoadDelimitedText(std::unique_ptr<char[]> text, size_t size);
    void ParseDelimited(char* text, size_t size);
    // Points a string field of the edit buffer at a text the store holds.
    void SetTextRef(const TdxMemField& desc, std::string_view text);
    std::string_view BufferText(const RecordBuffer& buffer, const TdxMemField& desc) const;
    // Before a post: the edit buffer's own texts go to the store, so that
    // every text reference of the buffer is one the store holds.
    void KeepBufferTexts();

    // Sorting and indexes (sorting.cpp).
    class StoreSortValues;
    // Sorts the store by the sort field when one applies; true when it did
    // (the filter was rebuilt with it).
    bool ApplySort();
    // After the store was opened or filled: the sort applied and the filter
    // rebuilt, whether or not a sort field applies. Nothing in internal mode:
    // a load settles the store once it is done.
    void SortAndFilter();
    // After a post: moves the record at the cursor to its sorted place.
    void PlaceSortedRecord();
    // Upkeep of the sort order, the filter and the indexes after a post.
    void AfterInsertPosted();
    void AfterEditPosted();
    // Key location through the sorted store or an index: the raw index of
    // the record the scan would find, -1 when none; false when neither
    // applies. key: the converted key in stored form (never null); matches:
    // the scan's test of one record.
    bool IndexedSearch(const TField& field, const void* key,
                       const std::function<bool(int rawIndex)>& matches, TLocateOptions options,
                       int& result);

    // Filtering (filtering.cpp).
    bool AcceptRecord();
    void RebuildFilter();
    int FilterPositionOf(int rawIndex) const;
    void FilterRecordInserted(int rawIndex);
    void FilterCheckPosted();
    void FilterRecordDeleted(int rawIndex);
    void FilterRecordMoved(int from, int to);
    // The raw index of the record at a visible position (-1: none).
    int VisibleToRaw(int position) const;

    // Both exist exactly while the table is open; the store refers to the
    // descriptors.
    std::unique_ptr<TdxMemFields> memFields_;
    std::unique_ptr<TdxRecordStore> store_;
    std::vector<TField*> blobFields_;
    RecordBuffer editBuffer_;
    RecordBuffer calcBuffer_;
    bool insertingNew_ = false;  // the edit buffer holds a record not yet stored
    int cursorBeforeInsert_ = -1;
    int cursor_ = -1;
    bool opened_ = false;
    bool internalMode_ = false;
    bool numberingStoredNulls_ = false;  // a stored-data load is adding records
    bool readOnly_ = false;
    char delimiter_ = '\t';
    TdxSortOptions sortOptions_;
    std::string sortedFieldName_;
    TField* sortField_ = nullptr;
    bool loadingSettings_ = false;
    std::unique_ptr<TdxMemIndexes> indexes_;
    std::unique_ptr<TdxMemPersistent> persistent_;
    // Raw index + 1 of every visible record, increasing, while filtering.
    std::vector<int> filterList_;
    int filterPos_ = -1;
    int filterPosBeforeInsert_ = -1;
    bool filtering_ = false;
};

}  // namespace spisotek
