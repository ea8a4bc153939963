// Editing the memory table: starting a new record or an edit in the edit
// buffer, posting it into the record store (numbering its auto-increment
// values), cancelling it, and deleting the current record.
#include <algorithm>
#include <cstring>

#include "memtable/mem_data.h"
#include "memtable/mem_index.h"

namespace spisotek {

using memtable::TValueKind;

void TdxMemData::InternalInitRecord(TBookmarkFlag flag) {
    std::memset(editBuffer_.data.data(), 0, editBuffer_.data.size());
    std::fill(editBuffer_.textRefs.begin(), editBuffer_.textRefs.end(), std::string_view());
    for (auto& text : editBuffer_.texts) {
        text.clear();
    }
    for (auto& text : editBuffer_.wide) {
        text.clear();
    }
    for (auto& blob : editBuffer_.blobs) {
        blob.clear();
    }
    cursorBeforeInsert_ = cursor_;
    filterPosBeforeInsert_ = filterPos_;
    insertingNew_ = true;
    editBuffer_.bookmarkFlag = flag;
    editBuffer_.recordId = flag == bfInserted && CursorValid() ? store_->RecordId(cursor_) : 0;
    if (FieldBinding(RecIdField()) >= 0) {
        const TdxMemField& desc = Descriptor(RecIdField());
        const int32_t next = desc.maxIncValue + 1;
        editBuffer_.data[static_cast<size_t>(desc.offset)] = 1;
        std::memcpy(editBuffer_.data.data() + desc.valueOffset, &next, sizeof next);
    }
}

void TdxMemData::InternalEdit() {
    CopyRecordToBuffer(cursor_, editBuffer_);
    insertingNew_ = false;
}

void TdxMemData::ApplyAutoIncrement(unsigned char* block, bool byPost) {
    for (int descIndex : memFields_->AutoIncFields()) {
        TdxMemField& desc = memFields_->Item(descIndex);
        int32_t value = 0;
        std::memcpy(&value, block + desc.valueOffset, sizeof value);
        if (value > desc.maxIncValue) {
            desc.maxIncValue = value;
            continue;
        }
        // Internal posts keep what they bring, except a null of stored
        // data, which is numbered as any post numbers it.
        if (internalMode_ && byPost && !(numberingStoredNulls_ && block[desc.offset] == 0)) {
            continue;
        }
        value = ++desc.maxIncValue;
        std::memcpy(block + desc.valueOffset, &value, sizeof value);
        block[desc.offset] = 1;
    }
}

std::string_view TdxMemData::PostedText(const TdxMemField& desc) {
    const auto index = static_cast<size_t>(desc.textIndex);
    const std::string_view ref = editBuffer_.textRefs[index];
    if (ref.data() != nullptr) {
        return ref;
    }
    const std::string& text = editBuffer_.texts[index];
    if (text.empty()) {
        return std::string_view();
    }
    return store_->AddText(text);
}

void TdxMemData::WriteBufferToBlock(unsigned char* block) {
    const unsigned char* source = editBuffer_.data.data();
    for (const TdxMemField& desc : memFields_->Items()) {
        switch (desc.kind) {
            case TValueKind::kFixed:
                std::memcpy(block + desc.offset, source + desc.offset,
                            static_cast<size_t>(desc.slotSize) + 1);
                break;
            case TValueKind::kText:
                block[desc.offset] = source[desc.offset];
                TdxRecordStore::SetText(block, desc, PostedText(desc));
                break;
            case TValueKind::kWide:
                store_->SetWide(block, desc,
                                source[desc.offset] != 0
                                    ? &editBuffer_.wide[static_cast<size_t>(desc.wideIndex)]
                                    : nullptr);
                break;
            case TValueKind::kBlob:
                break;  // blob fields have no descriptor
        }
    }
}

void TdxMemData::InternalPost() {
    if (State() == dsEdit) {
        WriteBufferToBlock(store_->MutableBlock(cursor_));
        if (store_->HasBlobFields()) {
            store_->SetBlobs(cursor_, editBuffer_.blobs);
        }
        AfterEditPosted();
        return;
    }
    // A new record: placed at the cursor (after the last record for Append).
    if (cursor_ == -1) {
        cursor_ = 0;
    }
    cursor_ = std::min(cursor_, store_->Count());
    unsigned char* block = store_->Insert(cursor_, editBuffer_.data.data());
    WriteBufferToBlock(block);
    ApplyAutoIncrement(block, true);
    if (store_->HasBlobFields()) {
        store_->SetBlobs(cursor_, editBuffer_.blobs);
    }
    insertingNew_ = false;
    FilterRecordInserted(cursor_);
    AfterInsertPosted();
}

void TdxMemData::InternalCancel() {
    if (insertingNew_) {
        cursor_ = cursorBeforeInsert_;
        filterPos_ = filterPosBeforeInsert_;
        if (cursor_ >= RecordCount()) {
            cursor_ = RecordCount() - 1;
        }
    }
    insertingNew_ = false;
}

void TdxMemData::InternalDelete() {
    if (!CursorValid()) {
        throw EDatabaseError("No Records");
    }
    const int position = cursor_;
    indexes_->RecordDeleted(position);
    store_->Erase(position);
    if (filtering_) {
        FilterRecordDeleted(position);
    } else if (cursor_ >= store_->Count()) {
        --cursor_;
    }
}

}  // namespace spisotek
