// Sorting the record store by one field, index upkeep, and key location
// through the sorted store or an index.
//
// The sorted store and every index order records by the field's stored
// value bytes (a null value by whatever its bytes hold, as the scan compares
// it), then by RecId. Key location through them must find exactly the
// record the scan finds: the candidates are the block of sorted entries that
// can match (equal values, or for a partial text key every text between the
// key and the key followed by the highest-weighing character), and each is
// put to the scan's own test.
#include <algorithm>
#include <cstring>

#include "memtable/collation_key.h"
#include "memtable/mem_data.h"
#include "memtable/mem_index.h"
#include "memtable/partial_key_guard.h"
#include "memtable/sort_order.h"
#include "platform/cp1250.h"
#include "platform/text_collator.h"

namespace spisotek {

// The sort values of one field over the store, by raw index.
class TdxMemData::StoreSortValues : public memtable::TSortValues {
  public:
    StoreSortValues(const TdxMemData& table, const TdxMemField& desc, bool caseInsensitive)
        : table_(table), store_(*table.store_), desc_(desc), caseInsensitive_(caseInsensitive) {
        const TdxMemField* recId = table.DescriptorOrNull(table.RecIdField());
        recIdOffset_ = recId != nullptr ? recId->valueOffset : -1;
    }

    int Count() const override { return store_.Count(); }

    // The value whatever the null flag says (as the scan compares it).
    const void* Value(int raw) const { return store_.Value(Block(raw), desc_); }

    int CompareAt(int a, int b) const override {
        return table_.CompareValues(Value(a), Value(b), desc_.dataType, caseInsensitive_);
    }
    int32_t RecIdAt(int raw) const override {
        if (recIdOffset_ < 0) {
            return 0;
        }
        return memtable::LoadStored<int32_t>(Block(raw) + recIdOffset_);
    }
    bool SortKeyAt(int raw, std::string& key) const override {
        if (desc_.IsText() || desc_.IsWide()) {
            ChooseTextKeys();
            if (maker_ != nullptr) {
                if (desc_.IsText()) {
                    maker_->Make(TdxRecordStore::Text(Block(raw), desc_), key);
                } else {
                    maker_->Make(Text(raw), key);
                }
                return true;
            }
        }
        return ValueSortKey(Value(raw), desc_.dataType, caseInsensitive_, key);
    }
    bool SortKeyHeads(const memtable::TSortKeyHeadSink& put) const override {
        if (!desc_.IsText() || keysChosen_) {
            return TSortValues::SortKeyHeads(put);
        }
        // Heads straight from the weights, as long as every text is served;
        // the first that is not hands the whole column to the collator.
        keysChosen_ = true;
        maker_ = memtable::TCollationKeyMaker::ForUser(caseInsensitive_);
        memtable::TSortKeyHead head;
        for (int i = 0; i < Count() && maker_ != nullptr; ++i) {
            if (maker_->MakeHead(TdxRecordStore::Text(Block(i), desc_), head)) {
                put(i, head);
            } else {
                maker_ = nullptr;
            }
        }
        return maker_ != nullptr || TSortValues::SortKeyHeads(put);
    }
    const unsigned char* Block(int raw) const { return store_.Block(raw); }
    // The value as the collator sees it (text types only).
    std::string Text(int raw) const {
        if (desc_.IsWide()) {
            return platform::Utf16ToCp1250(store_.Wide(Block(raw), desc_));
        }
        return std::string(TdxRecordStore::Text(Block(raw), desc_));
    }

  private:
    // Text keys come from per-byte weights when they serve every text of the
    // column, else from the collator. One kind for all, or the order would
    // not hold.
    void ChooseTextKeys() const {
        if (!keysChosen_) {
            maker_ = memtable::TCollationKeyMaker::ForUser(caseInsensitive_);
            for (int i = 0; i < Count() && maker_ != nullptr; ++i) {
                if (!maker_->Serves(desc_.IsText() ? TdxRecordStore::Text(Block(i), desc_)
                                                   : std::string_view(Text(i)))) {
                    maker_ = nullptr;
                }
            }
            keysChosen_ = true;
        }
    }

    const TdxMemData& table_;
    const TdxRecordStore& store_;
    const TdxMemField& desc_;
    bool caseInsensitive_;
    int recIdOffset_ = -1;
    mutable bool keysChosen_ = false;
    mutable const memtable::TCollationKeyMaker* maker_ = nullptr;
};

void TdxMemData::SetSortOptions(TdxSortOptions options) {
    if (options == sortOptions_) {
        return;
    }
    sortOptions_ = options;
    // Indexes order by the table's options too, sort field or not.
    indexes_->MarkAllDirty();
    ApplySort();
}

void TdxMemData::SetSortedField(std::string_view name) {
    if (name == sortedFieldName_) {
        // Looked up again. A store not known to be in this field's order (a
        // load stopped part-way, values recomputed) is sorted again: the
        // fast path must never search a store out of order.
        if (sortField_ == nullptr || sortField_ != FindField(name)) {
            ApplySort();
        }
        return;
    }
    sortedFieldName_ = std::string(name);
    ApplySort();
}

void TdxMemData::SortAndFilter() {
    if (internalMode_) {
        sortField_ = nullptr;
        return;
    }
    if (!ApplySort()) {
        RebuildFilter();
    }
}

bool TdxMemData::ApplySort() {
    sortField_ = nullptr;
    if (internalMode_ || !opened_ || !store_ || sortedFieldName_.empty()) {
        return false;
    }
    TField* field = FindField(sortedFieldName_);
    const TdxMemField* desc = field != nullptr ? DescriptorOrNull(*field) : nullptr;
    if (desc == nullptr) {
        return false;
    }
    if (State() == dsEdit || State() == dsInsert) {
        CheckBrowseMode();
    }
    sortField_ = field;
    // Unfiltered, the cursor keeps its position number; rebuilding the
    // filter puts it on the first record, so it is noted first.
    const int position = filtering_ ? -1 : cursor_;
    const StoreSortValues values(*this, *desc, sortOptions_.Contains(soCaseInsensitive));
    store_->Permute(memtable::SortPermutation(values, sortOptions_.Contains(soDesc)));
    indexes_->MarkAllDirty();
    RebuildFilter();
    if (State() == dsBrowse && !filtering_) {
        if (position >= 0) {
            cursor_ = std::min(position, store_->Count() - 1);
        }
        Resync();
    }
    return true;
}

void TdxMemData::PlaceSortedRecord() {
    if (!opened_ || sortField_ == nullptr || !CursorValid()) {
        return;
    }
    const int count = store_->Count();
    if (count < 2) {
        return;
    }
    const StoreSortValues values(*this, Descriptor(*sortField_),
                                 sortOptions_.Contains(soCaseInsensitive));
    const bool descending = sortOptions_.Contains(soDesc);
    const int current = cursor_;
    auto orderAgainst = [&](int position) {
        return memtable::CompareInOrder(values, current, position, descending);
    };
    // The search is limited to the side the record has to move to.
    int target = current;
    if (current > 0 && orderAgainst(current - 1) < 0) {
        target = memtable::InsertPosition(0, current - 1, orderAgainst);
    } else if (current < count - 1 && orderAgainst(current + 1) > 0) {
        target = memtable::InsertPosition(current + 1, count - 1, orderAgainst) - 1;
    }
    if (target != current && internalMode_) {
        // Records stay where they are while the table loads or recomputes,
        // so the store is out of order: the sort field stops serving key
        // location until the store is sorted again.
        sortField_ = nullptr;
        return;
    }
    if (target != current) {
        store_->Move(current, target);
        FilterRecordMoved(current, target);
        cursor_ = target;
        indexes_->MarkAllDirty();
    }
}

void TdxMemData::AfterInsertPosted() {
    PlaceSortedRecord();
    FilterCheckPosted();
    indexes_->MarkAllDirty();
}

void TdxMemData::AfterEditPosted() {
    // Whatever changed (the sort value, also to null, or the RecId that
    // orders equal values), a record out of order with its neighbours moves.
    PlaceSortedRecord();
    FilterCheckPosted();
    if (!CursorValid()) {
        return;
    }
    const bool caseInsensitive = sortOptions_.Contains(soCaseInsensitive);
    std::unique_ptr<StoreSortValues> values;
    indexes_->RecordEdited(
        cursor_,
        [&](TField& field) -> const memtable::TSortValues* {
            const TdxMemField* desc = DescriptorOrNull(field);
            if (desc == nullptr) {
                return nullptr;
            }
            values = std::make_unique<StoreSortValues>(*this, *desc, caseInsensitive);
            return values.get();
        },
        sortOptions_.Contains(soDesc));
}

bool TdxMemData::IndexedSearch(const TField& field, const void* key,
                               const std::function<bool(int rawIndex)>& matches,
                               TLocateOptions options, int& result) {
    const bool caseInsensitive = sortOptions_.Contains(soCaseInsensitive);
    const TdxMemField* descriptor = DescriptorOrNull(field);
    if (filtering_ || options.Contains(loCaseInsensitive) != caseInsensitive ||
        descriptor == nullptr || key == nullptr) {
        return false;
    }
    const TdxMemField& desc = *descriptor;
    const bool descending = sortOptions_.Contains(soDesc);
    const StoreSortValues values(*this, desc, caseInsensitive);
    const std::vector<int>* entries = nullptr;  // none: the sorted store itself
    if (&field != sortField_) {
        TdxMemIndex* index = indexes_->IndexOf(&field);
        if (index == nullptr || !index->Update(&values, descending)) {
            return false;
        }
        entries = &index->Entries();
    }
    const int count = store_->Count();
    auto rawAt = [entries](int position) {
        return entries != nullptr ? (*entries)[static_cast<size_t>(position)] : position;
    };
    auto compareKey = [&](int position) {
        return CompareValues(key, values.Value(rawAt(position)), desc.dataType, caseInsensitive);
    };

    std::pair<int, int> range;
    const bool text = desc.IsText() || desc.IsWide();
    if (text && options.Contains(loPartialKey)) {
        const std::string keyText =
            desc.IsWide() ? platform::Utf16ToCp1250(*static_cast<const std::u16string*>(key))
                          : std::string(static_cast<const char*>(key));
        if (keyText.empty()) {
            if (desc.IsWide()) {
                // An empty wide key begins every text: the first record.
                result = count > 0 && matches(0) ? 0 : -1;
                return true;
            }
            // An empty text key matches only empty texts.
            range = memtable::EqualRange(count, compareKey, descending);
        } else {
            if (!memtable::TPartialKeyGuard::ForUser().RangeHolds(keyText, caseInsensitive)) {
                return false;  // a contraction may join the key's end with what follows
            }
            const std::u16string upper =
                memtable::PrefixUpperBound(platform::Cp1250ToUtf16(keyText));
            const auto& collator = platform::TextCollator::User();
            range = memtable::PrefixRange(
                count, compareKey,
                [&](int position) {
                    return collator.CompareUtf16(
                        upper, platform::Cp1250ToUtf16(values.Text(rawAt(position))),
                        caseInsensitive);
                },
                descending);
        }
    } else {
        range = memtable::EqualRange(count, compareKey, descending);
    }

    // The scan finds the first record in store order: the first candidate of
    // the sorted store, the lowest raw index of an index's candidates.
    result = -1;
    for (int position = range.first; position < range.second; ++position) {
        const int raw = rawAt(position);
        if ((result < 0 || raw < result) && matches(raw)) {
            result = raw;
            if (entries == nullptr) {
                break;
            }
        }
    }
    return true;
}

}  // namespace spisotek
