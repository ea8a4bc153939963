// The record store of an open memory table.
//
// Records are kept in store order and addressed by their raw index (0-based).
// Each record has a block laid out by the table's descriptors (TdxMemFields),
// a record id and, while the table has blob fields, its blob values. The
// store holds everything a block refers to: the texts of its text slots (in
// its text heap, or in buffers it adopted) and the strings of its wide-text
// slots (by handle). Invariants, kept by every operation:
//
// - blocks, record ids and (with blob fields) blob entries are in step: one
//   each per record, at the record's raw index;
// - record ids are unique, and none exceeds the last record id, which only
//   grows until RenumberIds, so a new record's id was never used before;
// - every block comes from the store's arena and belongs to one record;
// - a text slot refers to no text or to a text the store holds, which never
//   changes while the store lives, so a view of it stays valid;
// - a wide-text slot holds a handle exactly while its null flag is 1, and
//   that handle's string belongs to that block alone.
//
// Blocks are written whole, from a record buffer's bytes and strings (Insert,
// Write); only the auto-increment numbering writes into a block it was
// handed. Everything goes with the store (the table closing).
// Single-threaded.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "memtable/mem_fields.h"
#include "memtable/record_arena.h"

namespace spisotek {

// Immutable zero-terminated texts: what text slots refer to.
class TdxTextHeap {
  public:
    // A zero-terminated copy of text.
    const char* Add(std::string_view text);
    // Takes over a buffer whose texts records will refer to.
    void Adopt(std::unique_ptr<char[]> buffer) { adopted_.push_back(std::move(buffer)); }

  private:
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::vector<std::unique_ptr<char[]>> adopted_;
    char* next_ = nullptr;
    size_t left_ = 0;
    size_t nextChunk_ = 64 * 1024;
};

class TdxRecordStore {
  public:
    // What a record buffer holds beside its bytes (null flags and
    // fixed-size values): per text descriptor its text, which must be held
    // by the store (AddText, a Text() of it, an adopted buffer) or have no
    // data; per wide-text descriptor its string, taken where the null flag
    // is 1.
    struct Strings {
        std::span<const std::string_view> texts;
        std::span<const std::u16string> wides;
    };

    // An empty store for blocks laid out by fields (which must outlive it),
    // with blobFieldCount blob values per record.
    TdxRecordStore(const TdxMemFields& fields, int blobFieldCount);
    TdxRecordStore(const TdxRecordStore&) = delete;
    TdxRecordStore& operator=(const TdxRecordStore&) = delete;

    int Count() const { return static_cast<int>(blocks_.size()); }
    const unsigned char* Block(int raw) const { return blocks_[static_cast<size_t>(raw)]; }
    int32_t RecordId(int raw) const { return ids_[static_cast<size_t>(raw)]; }
    // The raw index of the record with this id, trying hint first; -1 when
    // there is none.
    int IndexOfId(int32_t id, int hint = -1) const;
    int32_t LastRecordId() const { return lastId_; }

    // Makes room for count more records.
    void Reserve(size_t count);
    // Inserts a record at raw index position (0 to Count()) with the next
    // record id, its block made of data (RecordSize() bytes) and strings, and
    // no blob values. Returns its block, whose null flags and fixed-size
    // values the caller may still number.
    unsigned char* Insert(int position, const unsigned char* data, const Strings& strings);
    // Overwrites the values of the record at raw with data and strings.
    void Write(int raw, const unsigned char* data, const Strings& strings);
    // Removes the record at raw, with everything it holds.
    void Erase(int raw);
    // Reorders the records: the record at order[i] goes to i.
    void Permute(const std::vector<int>& order);
    // Moves the record at from to to, the records between moving by one.
    void Move(int from, int to);
    // Record ids 1 to Count() in store order; the last record id is Count().
    void RenumberIds();

    // A text slot's text ("" when it refers to none).
    static std::string_view Text(const unsigned char* block, const TdxMemField& desc) {
        const char* text = nullptr;
        uint32_t length = 0;
        std::memcpy(&text, block + desc.valueOffset, sizeof text);
        std::memcpy(&length, block + desc.valueOffset + sizeof text, sizeof length);
        return text != nullptr ? std::string_view(text, length) : std::string_view("", 0);
    }
    // A text held by the store from now on.
    std::string_view AddText(std::string_view text);
    // Takes over a buffer that text slots will refer to.
    void AdoptText(std::unique_ptr<char[]> buffer) { texts_.Adopt(std::move(buffer)); }

    // A wide-text slot's string ("" when null).
    const std::u16string& Wide(const unsigned char* block, const TdxMemField& desc) const;

    // A record's value as the dataset hands it over (see TValueKind),
    // whatever its null flag says: text and wide text as their slots hold
    // them, fixed-size values as their bytes.
    const void* Value(const unsigned char* block, const TdxMemField& desc) const;
    // The same, nullptr when the value is null.
    const void* ValueOrNull(const unsigned char* block, const TdxMemField& desc) const {
        return block[desc.offset] != 0 ? Value(block, desc) : nullptr;
    }

    bool HasBlobFields() const { return blobFieldCount_ > 0; }
    // A record's blob values, one per blob field; nullptr until it gets any.
    const std::vector<std::string>* Blobs(int raw) const;
    void SetBlobs(int raw, const std::vector<std::string>& values);

  private:
    static void SetText(unsigned char* block, const TdxMemField& desc, std::string_view text) {
        const char* data = text.data();
        const auto length = static_cast<uint32_t>(text.size());
        std::memcpy(block + desc.valueOffset, &data, sizeof data);
        std::memcpy(block + desc.valueOffset + sizeof data, &length, sizeof length);
    }
    // Sets a wide-text slot and its null flag: value nullptr makes it null.
    void SetWide(unsigned char* block, const TdxMemField& desc, const std::u16string* value);
    uint32_t HandleOf(const unsigned char* block, const TdxMemField& desc) const;
    void ReleaseWide(uint32_t handle);

    const TdxMemFields* fields_;
    int blobFieldCount_;
    TdxRecordArena arena_;
    TdxTextHeap texts_;
    std::vector<unsigned char*> blocks_;
    std::vector<int32_t> ids_;
    // Per record, its blob values; kept only while the table has blob
    // fields, and null until the record gets any.
    std::vector<std::unique_ptr<std::vector<std::string>>> blobs_;
    std::vector<std::u16string> widePool_;  // handle - 1 -> string
    std::vector<uint32_t> wideFree_;
    int32_t lastId_ = 0;
};

}  // namespace spisotek
