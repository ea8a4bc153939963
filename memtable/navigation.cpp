// Navigation of the memory table: the cursor over the store (or, while
// filtering, over the filter list), record counts and numbers, and bringing
// the cursor in line with the record being inserted.
#include <algorithm>

#include "memtable/mem_data.h"

namespace spisotek {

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
    if (filtering_) {
        // The same rules over the filter list; the cursor follows.
        TGetResult filtered = grOK;
        switch (mode) {
            case gmCurrent:
                filtered = filterPos_ >= 0 && filterPos_ < count ? grOK : grError;
                break;
            case gmNext:
                if (filterPos_ < count - 1) {
                    ++filterPos_;
                } else {
                    filtered = grEOF;
                }
                break;
            case gmPrior:
                if (filterPos_ > 0) {
                    filterPos_ = std::min(filterPos_, count) - 1;
                } else {
                    filtered = grBOF;
                }
                break;
        }
        if (filtered == grOK) {
            cursor_ = filterList_[static_cast<size_t>(filterPos_)] - 1;
        } else if (filtered == grError && doCheck && mode == gmCurrent) {
            throw EDatabaseError("No Records");
        }
        return filtered;
    }
    TGetResult result = grOK;
    switch (mode) {
        case gmCurrent:
            result = cursor_ >= 0 && cursor_ < count ? grOK : grError;
            break;
        case gmNext:
            if (cursor_ < count - 1) {
                ++cursor_;
            } else {
                result = grEOF;
            }
            break;
        case gmPrior:
            if (cursor_ > 0) {
                cursor_ = std::min(cursor_, count) - 1;
            } else {
                result = grBOF;
            }
            break;
    }
    if (result == grError && doCheck && mode == gmCurrent) {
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
