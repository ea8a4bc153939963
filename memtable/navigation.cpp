// Navigation of the memory table: the cursor over the store (or, while
// filtering, over the filter list), record counts and numbers, and bringing
// the cursor in line with the record being inserted.
#include <algorithm>

#include "memtable/mem_data.h"

namespace spisotek {

namespace {

// One step of the get-record request over count entries.
TGetResult StepPosition(int& position, int count, TGetMode mode) {
    switch (mode) {
        case gmCurrent:
            return position >= 0 && position < count ? grOK : grError;
        case gmNext:
            if (position < count - 1) {
                ++position;
                return grOK;
            }
            return grEOF;
        case gmPrior:
            if (position > 0) {
                position = std::min(position, count) - 1;
                return grOK;
            }
            return grBOF;
    }
    return grError;
}

}  // namespace

int TdxMemData::RecordCount() {
    if (filtering_) {
        return static_cast<int>(filterList_.size());
    }
    return StoreCount();
}

int TdxMemData::RecNo() {
    CheckActive();
    InternalSetToActiveRecord();
    if (cursor_ == -1 && RecordCount() > 0) {
        return 1;
    }
    return filtering_ ? filterPos_ + 1 : cursor_ + 1;
}

void TdxMemData::SetRecNo(int recNo) {
    CheckBrowseMode();
    if (recNo < 1 || recNo > RecordCount()) {
        return;
    }
    DoBeforeScroll();
    cursor_ = VisibleToRaw(recNo - 1);
    if (filtering_) {
        filterPos_ = recNo - 1;
    }
    Resync();
    DoAfterScroll();
}

void TdxMemData::InternalFirst() {
    cursor_ = -1;
    filterPos_ = -1;
}

void TdxMemData::InternalLast() {
    filterPos_ = static_cast<int>(filterList_.size());
    cursor_ = StoreCount();
}

TGetResult TdxMemData::GetRecord(TGetMode mode, bool doCheck) {
    if (!store_) {
        return grError;
    }
    const int count = RecordCount();
    if (count == 0) {
        return grEOF;
    }
    // Unfiltered the cursor steps over the store; filtered the same rules
    // step the filter position over the filter list, and the cursor follows.
    int& position = filtering_ ? filterPos_ : cursor_;
    const TGetResult result = StepPosition(position, count, mode);
    if (result == grOK && filtering_) {
        cursor_ = filterList_[static_cast<size_t>(filterPos_)] - 1;
    } else if (result == grError && doCheck && mode == gmCurrent) {
        throw EDatabaseError("No Records");
    }
    return result;
}

int32_t TdxMemData::CurrentRecordId() const {
    if (State() == dsInsert || !CursorValid()) {
        return -1;
    }
    return store_->RecordId(cursor_);
}

int TdxMemData::FindRecordIndexById(int32_t recordId) const {
    return store_ ? store_->IndexOfId(recordId, cursor_) : -1;
}

void TdxMemData::InternalSetToActiveRecord() {
    if (State() != dsInsert) {
        return;
    }
    switch (editBuffer_.bookmarkFlag) {
        case bfEOF:
            InternalLast();
            break;
        case bfBOF:
            InternalFirst();
            break;
        case bfCurrent:
        case bfInserted: {
            const int index = FindRecordIndexById(editBuffer_.recordId);
            cursor_ = index >= 0 ? index : StoreCount();
            if (filtering_ && index >= 0) {
                const int position = FilterPositionOf(index);
                if (position >= 0) {
                    filterPos_ = position;
                }
            }
            break;
        }
    }
}

}  // namespace spisotek
