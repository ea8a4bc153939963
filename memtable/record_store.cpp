/*
 * Keeps an open table's records as arena blocks in parallel sequences of blocks, record ids and
 * blob entries, which every operation changes together. Text slots hold a pointer and a length
 * into the text heap, whose chunks neither move nor get freed while the store lives. Wide-text
 * slots hold handles into widePool_, which are recycled through wideFree_. Insert and Write build
 * a block from a record buffer's bytes plus its Strings, and Erase returns a block's wide handles
 * and the block itself.
 */
#include "memtable/record_store.h"

#include <algorithm>

namespace spisotek {

namespace {

// Room for one more element, growing geometrically (reserve alone would
// grow by exactly one).
template <typename List>
void RoomForOneMore(List& list) {
    // Capacity 0 becomes 16, and 16 becomes 32.
    if (list.size() == list.capacity()) {
        list.reserve(std::max<size_t>(16, list.capacity() * 2));
    }
}

}  // namespace

const char* TdxTextHeap::Add(std::string_view text) {
    const size_t needed = text.size() + 1;
    // A text that does not fit starts a new chunk of at least nextChunk_ bytes, or larger if the
    // text needs it, and the old chunk's tail goes unused. Chunk sizes double up to 16 MiB.
    // Earlier pointers stay valid because chunks are never moved or freed.
    if (needed > left_) {
        const size_t size = std::max(needed, nextChunk_);
        chunks_.push_back(std::make_unique<char[]>(size));
        next_ = chunks_.back().get();
        left_ = size;
        nextChunk_ = std::min<size_t>(nextChunk_ * 2, 16 * 1024 * 1024);
    }
    char* copy = next_;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    next_ += needed;
    left_ -= needed;
    return copy;
}

TdxRecordStore::TdxRecordStore(const TdxMemFields& fields, int blobFieldCount)
    : fields_(&fields), blobFieldCount_(blobFieldCount) {
    arena_.Reset(fields.RecordSize());
}

int TdxRecordStore::IndexOfId(int32_t id, int hint) const {
    // The hint costs one comparison; otherwise the ids are searched linearly.
    if (hint >= 0 && hint < Count() && ids_[static_cast<size_t>(hint)] == id) {
        return hint;
    }
    const auto found = std::find(ids_.begin(), ids_.end(), id);
    return found != ids_.end() ? static_cast<int>(found - ids_.begin()) : -1;
}

void TdxRecordStore::Reserve(size_t count) {
    blocks_.reserve(blocks_.size() + count);
    ids_.reserve(ids_.size() + count);
    // Only blocks, ids and the arena are reserved here; blob entries grow as records are inserted.
    arena_.Reserve(count);
}

unsigned char* TdxRecordStore::Insert(int position, const unsigned char* data,
                                      const Strings& strings) {
    const auto at = static_cast<size_t>(position);
    // Room in every sequence first, so nothing below can fail half-way.
    RoomForOneMore(blocks_);
    RoomForOneMore(ids_);
    if (HasBlobFields()) {
        RoomForOneMore(blobs_);
    }
    unsigned char* block = arena_.Allocate();
    // The block starts as a copy of data. Each text slot is then set from strings, so it points at
    // text the store holds.
    std::memcpy(block, data, static_cast<size_t>(fields_->RecordSize()));
    for (int index : fields_->TextFields()) {
        const TdxMemField& desc = fields_->Item(index);
        SetText(block, desc, strings.texts[static_cast<size_t>(desc.textIndex)]);
    }
    for (int index : fields_->WideFields()) {
        // A new string for the new block, never the data's handle.
        const TdxMemField& desc = fields_->Item(index);
        // SetWide overwrites the string of a nonzero handle in place, and the copied bytes may
        // hold another block's handle. The handle is therefore cleared first, so that SetWide
        // takes a free or new one.
        memtable::StoreStored(block + desc.valueOffset, uint32_t{0});
        SetWide(
            block, desc,
            data[desc.offset] != 0 ? &strings.wides[static_cast<size_t>(desc.wideIndex)] : nullptr);
    }
    if (at == blocks_.size()) {
        // Appending, as every loaded record is.
        blocks_.push_back(block);
        // Each insert takes ++lastId_ wherever the record lands, so ids need not follow position:
        // inserting at 0 before ids 1 and 2 gives 3, 1, 2.
        ids_.push_back(++lastId_);
        if (HasBlobFields()) {
            blobs_.push_back(nullptr);
        }
    } else {
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at), block);
        ids_.insert(ids_.begin() + static_cast<std::ptrdiff_t>(at), ++lastId_);
        if (HasBlobFields()) {
            blobs_.insert(blobs_.begin() + static_cast<std::ptrdiff_t>(at), nullptr);
        }
    }
    return block;
}

void TdxRecordStore::Write(int raw, const unsigned char* data, const Strings& strings) {
    unsigned char* block = blocks_[static_cast<size_t>(raw)];
    // The record's id and blobs are kept. Fixed slots copy slotSize + 1 bytes starting at offset,
    // the null flag byte included. Wide slots go through SetWide, which reuses the block's handle
    // or releases it when the flag is 0.
    for (const TdxMemField& desc : fields_->Items()) {
        switch (desc.kind) {
            case memtable::TValueKind::kFixed:
                std::memcpy(block + desc.offset, data + desc.offset,
                            static_cast<size_t>(desc.slotSize) + 1);
                break;
            case memtable::TValueKind::kText:
                block[desc.offset] = data[desc.offset];
                SetText(block, desc, strings.texts[static_cast<size_t>(desc.textIndex)]);
                break;
            case memtable::TValueKind::kWide:
                SetWide(block, desc,
                        data[desc.offset] != 0 ? &strings.wides[static_cast<size_t>(desc.wideIndex)]
                                               : nullptr);
                break;
            case memtable::TValueKind::kBlob:
                break;  // never in a block
        }
    }
}

void TdxRecordStore::Erase(int raw) {
    const auto at = static_cast<size_t>(raw);
    unsigned char* block = blocks_[at];
    // Wide handles are read from the block and released before the block goes back to the arena.
    for (int index : fields_->WideFields()) {
        ReleaseWide(HandleOf(block, fields_->Item(index)));
    }
    arena_.Free(block);
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(at));
    ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(at));
    if (HasBlobFields()) {
        blobs_.erase(blobs_.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

void TdxRecordStore::Permute(const std::vector<int>& order) {
    // order must hold each raw index once; new sequences are built and then swapped in. For
    // example, order {2, 0, 1} on A, B, C gives C, A, B.
    std::vector<unsigned char*> blocks(blocks_.size());
    std::vector<int32_t> ids(ids_.size());
    for (size_t i = 0; i < order.size(); ++i) {
        blocks[i] = blocks_[static_cast<size_t>(order[i])];
        ids[i] = ids_[static_cast<size_t>(order[i])];
    }
    blocks_.swap(blocks);
    ids_.swap(ids);
    if (!blobs_.empty()) {
        std::vector<std::unique_ptr<std::vector<std::string>>> blobs(blobs_.size());
        for (size_t i = 0; i < order.size(); ++i) {
            blobs[i] = std::move(blobs_[static_cast<size_t>(order[i])]);
        }
        blobs_.swap(blobs);
    }
}

void TdxRecordStore::Move(int from, int to) {
    // When from < to, the records in between shift left by one: moving 0 to 2 on A, B, C gives B,
    // C, A. Empty lists, such as blobs_ when there are no blob fields, are skipped.
    auto move = [from, to](auto& list) {
        if (list.empty()) {
            return;
        }
        if (from < to) {
            std::rotate(list.begin() + from, list.begin() + from + 1, list.begin() + to + 1);
        } else {
            std::rotate(list.begin() + to, list.begin() + from, list.begin() + from + 1);
        }
    };
    move(blocks_);
    move(ids_);
    move(blobs_);
}

void TdxRecordStore::RenumberIds() {
    for (size_t i = 0; i < ids_.size(); ++i) {
        ids_[i] = static_cast<int32_t>(i + 1);
    }
    lastId_ = static_cast<int32_t>(ids_.size());
}

std::string_view TdxRecordStore::AddText(std::string_view text) {
    return std::string_view(texts_.Add(text), text.size());
}

// A handle is 0 when there is no string; otherwise it is the string's index + 1 in widePool_.
uint32_t TdxRecordStore::HandleOf(const unsigned char* block, const TdxMemField& desc) const {
    return memtable::LoadStored<uint32_t>(block + desc.valueOffset);
}

const std::u16string& TdxRecordStore::Wide(const unsigned char* block,
                                           const TdxMemField& desc) const {
    static const std::u16string kEmpty;
    const uint32_t handle = HandleOf(block, desc);
    return handle == 0 ? kEmpty : widePool_[handle - 1];
}

void TdxRecordStore::SetWide(unsigned char* block, const TdxMemField& desc,
                             const std::u16string* value) {
    // Null releases the handle, and a held handle is overwritten in place. Otherwise a freed
    // handle is reused before the pool grows, so the first string ever stored gets handle 1.
    uint32_t handle = HandleOf(block, desc);
    if (value == nullptr) {
        ReleaseWide(handle);
        handle = 0;
    } else if (handle != 0) {
        widePool_[handle - 1] = *value;
    } else if (!wideFree_.empty()) {
        handle = wideFree_.back();
        widePool_[handle - 1] = *value;
        wideFree_.pop_back();
    } else {
        widePool_.push_back(*value);
        handle = static_cast<uint32_t>(widePool_.size());
    }
    block[desc.offset] = value != nullptr ? 1 : 0;
    memtable::StoreStored(block + desc.valueOffset, handle);
}

void TdxRecordStore::ReleaseWide(uint32_t handle) {
    if (handle == 0) {
        return;
    }
    // Swapping with an empty string frees its memory while the slot waits for reuse.
    std::u16string().swap(widePool_[handle - 1]);
    wideFree_.push_back(handle);
}

const void* TdxRecordStore::Value(const unsigned char* block, const TdxMemField& desc) const {
    switch (desc.kind) {
        case memtable::TValueKind::kFixed:
            return block + desc.valueOffset;
        case memtable::TValueKind::kText:
            return Text(block, desc).data();
        case memtable::TValueKind::kWide:
            return &Wide(block, desc);
        case memtable::TValueKind::kBlob:
            break;  // never in a block
    }
    return nullptr;
}

// blobs_ has entries only when there are blob fields. SetBlobs creates an entry on first use and
// assigns to it afterwards.
const std::vector<std::string>* TdxRecordStore::Blobs(int raw) const {
    if (!HasBlobFields()) {
        return nullptr;
    }
    return blobs_[static_cast<size_t>(raw)].get();
}

void TdxRecordStore::SetBlobs(int raw, const std::vector<std::string>& values) {
    auto& entry = blobs_[static_cast<size_t>(raw)];
    if (!entry) {
        entry = std::make_unique<std::vector<std::string>>(values);
    } else {
        *entry = values;
    }
}

}  // namespace spisotek
