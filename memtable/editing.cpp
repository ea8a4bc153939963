// Editing the memory table: starting a new record or an edit in the edit
// buffer, posting it into the record store (numbering its auto-increment
// values), cancelling it, and deleting the current record.
#include <algorithm>
#include <cstring>

#include "memtable/mem_data.h"
#include "memtable/mem_index.h"

namespace spisotek {

// Clears every part of the edit buffer and records the cursor and filter position, so that
// InternalCancel can return to them. For bfInserted on a valid cursor, the buffer takes that
// record's id, and otherwise 0. When the record-id field is bound, its null byte is set to 1 and
// its value previews the next number. For example, with maxIncValue 41 the buffer shows 42. At
// post, ApplyAutoIncrement finds 42 above 41, so 42 is kept and becomes the new maximum.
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
        editBuffer_.data[static_cast<size_t>(desc.offset)] = 1;
        memtable::StoreStored(editBuffer_.data.data() + desc.valueOffset,
                              static_cast<int32_t>(desc.maxIncValue + 1));
    }
}

// Clearing insertingNew_ makes InternalCancel leave the cursor where the edited record is.
void TdxMemData::InternalEdit() {
    CopyRecordToBuffer(cursor_, editBuffer_);
    insertingNew_ = false;
}

// For each auto-increment field, a value above the field's maximum is kept and raises the maximum.
// Any other value, including a null that reads as 0, is replaced by the next number and marked not
// null. For example, with a maximum of 10, a stored 5 becomes 11.
void TdxMemData::ApplyAutoIncrement(unsigned char* block, bool byPost) {
    for (int descIndex : memFields_->AutoIncFields()) {
        TdxMemField& desc = memFields_->Item(descIndex);
        int32_t value = memtable::LoadStored<int32_t>(block + desc.valueOffset);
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
        memtable::StoreStored(block + desc.valueOffset, value);
        block[desc.offset] = 1;
    }
}

// A null reference with owned text means the text was typed rather than taken from the store.
// Copying it into the store lets the written record refer to store-owned text.
void TdxMemData::KeepBufferTexts() {
    for (size_t i = 0; i < editBuffer_.textRefs.size(); ++i) {
        std::string_view& ref = editBuffer_.textRefs[i];
        if (ref.data() == nullptr && !editBuffer_.texts[i].empty()) {
            ref = store_->AddText(editBuffer_.texts[i]);
        }
    }
}

// Texts are made store-owned first, because Write and Insert take the buffer's references as they
// are.
void TdxMemData::InternalPost() {
    KeepBufferTexts();
    const TdxRecordStore::Strings strings{editBuffer_.textRefs, editBuffer_.wide};
    if (State() == dsEdit) {
        store_->Write(cursor_, editBuffer_.data.data(), strings);
        if (store_->HasBlobFields()) {
            store_->SetBlobs(cursor_, editBuffer_.blobs);
        }
        AfterEditPosted();
        return;
    }
    // A new record: placed at the cursor (after the last record for Append).
    if (cursor_ == -1) {
        // An empty position (-1) becomes 0, and the clamp below turns any position past the end
        // into an append.
        cursor_ = 0;
    }
    cursor_ = std::min(cursor_, store_->Count());
    unsigned char* block = store_->Insert(cursor_, editBuffer_.data.data(), strings);
    // Numbering works on the block the store holds, so the stored record gets the final values.
    ApplyAutoIncrement(block, true);
    if (store_->HasBlobFields()) {
        store_->SetBlobs(cursor_, editBuffer_.blobs);
    }
    insertingNew_ = false;
    FilterRecordInserted(cursor_);
    AfterInsertPosted();
}

// Only a new record moves the cursor back. The clamp keeps the cursor on the last record, or at -1
// when the table is empty.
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
    // Indexes are told before the erase, while the position still names the deleted record.
    indexes_->RecordDeleted(position);
    store_->Erase(position);
    if (filtering_) {
        FilterRecordDeleted(position);
    } else if (cursor_ >= store_->Count()) {
        --cursor_;
    }
}

}  // namespace spisotek
