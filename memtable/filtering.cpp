// Filtering through the filter-record event: the filter list holds the raw
// index + 1 of every visible record, in increasing order, and is kept in
// step with inserts, deletes and records moved by the sort order.
#include <algorithm>

#include "memtable/mem_data.h"

namespace spisotek {

// Keeps the visible-record list for the filter-record event. RebuildFilter offers every stored
// record to AcceptRecord by pointing cursor_ at it and collects the accepted ones. The insert,
// delete, post and move hooks then adjust that list in place instead of asking the event again.
// filterPos_ is the cursor's index in filterList_, and after a removal cursor_ is set from it
// again so the two agree. VisibleToRaw turns a visible position into a raw index for key location
// and navigation.
void TdxMemData::SetOnFilterRecord(TFilterRecordEvent event) {
    OnFilterRecord = std::move(event);
    RebuildFilter();
}

void TdxMemData::InternalFilterChanged() {
    RebuildFilter();
}

bool TdxMemData::AcceptRecord() {
    // With no event assigned every record is accepted; the event can only turn accept to false.
    bool accept = true;
    if (OnFilterRecord) {
        OnFilterRecord(*this, accept);
    }
    return accept;
}

void TdxMemData::RebuildFilter() {
    // A closed table keeps its list as it is.
    if (!opened_ || !store_) {
        return;
    }
    DisableControls();
    filterList_.clear();
    const bool applies = Filtered() && static_cast<bool>(OnFilterRecord);
    if (applies) {
        // filtering_ is off while records are offered, so any VisibleToRaw call the event reaches
        // treats positions as raw indexes.
        filtering_ = false;
        // Each record is offered as the current one, so fields read it.
        const int count = store_->Count();
        const int saved = cursor_;
        try {
            for (int raw = 0; raw < count; ++raw) {
                cursor_ = raw;
                if (AcceptRecord()) {
                    filterList_.push_back(raw + 1);
                }
            }
        } catch (...) {
            // On a throwing event the cursor and controls come back before rethrowing; filtering_
            // stays false and the list holds only the records accepted so far.
            cursor_ = saved;
            EnableControls();
            throw;
        }
        cursor_ = saved;
    }
    filtering_ =
        applies || (!filterList_.empty() && static_cast<int>(filterList_.size()) < store_->Count());
    // With a filter that hides every record, filterPos_ and cursor_ both become -1.
    if (filtering_) {
        if (!filterList_.empty()) {
            filterPos_ = 0;
            cursor_ = filterList_[0] - 1;
        } else {
            filterPos_ = -1;
            cursor_ = -1;
        }
    } else {
        filterPos_ = -1;
        cursor_ = store_->Count() == 0 ? -1 : 0;
    }
    if (State() == dsBrowse) {
        // A non-empty filter list has already placed the cursor on its first record; otherwise
        // InternalFirst does it.
        if (!filtering_ || filterList_.empty()) {
            InternalFirst();
        }
        Resync();
    }
    EnableControls();
}

int TdxMemData::FilterPositionOf(int rawIndex) const {
    // Example: list {1,4,7}. Raw index 3 looks for 4 and finds it at position 1. Raw index 2 lands
    // on 4, which is not 3, so it gives -1.
    const auto it = std::lower_bound(filterList_.begin(), filterList_.end(), rawIndex + 1);
    return it != filterList_.end() && *it == rawIndex + 1
               ? static_cast<int>(it - filterList_.begin())
               : -1;
}

// A new record always enters the list as visible, without asking the event; FilterCheckPosted may
// take it out after the post. Example: list {1,4,7}, insert at raw 3: entries 4 and 7 become 5 and
// 8, then 4 is added, giving {1,4,5,8} with filterPos_ 1.
void TdxMemData::FilterRecordInserted(int rawIndex) {
    if (!filtering_) {
        return;
    }
    // Records from rawIndex on moved one place up in the store.
    const auto at = std::lower_bound(filterList_.begin(), filterList_.end(), rawIndex + 1);
    for (auto it = at; it != filterList_.end(); ++it) {
        ++*it;
    }
    // The position is taken before the insert, which may move the list.
    const auto position = at - filterList_.begin();
    filterList_.insert(at, rawIndex + 1);
    filterPos_ = static_cast<int>(position);
}

void TdxMemData::FilterCheckPosted() {
    if (!filtering_ || !CursorValid()) {
        return;
    }
    if (AcceptRecord()) {
        return;
    }
    // Example: list {1,4,7}, removing position 2 leaves size 2, so filterPos_ = min(2,1) = 1 and
    // cursor_ = 3.
    const int position = FilterPositionOf(cursor_);
    if (position >= 0) {
        filterList_.erase(filterList_.begin() + position);
        filterPos_ = std::min(position, static_cast<int>(filterList_.size()) - 1);
        cursor_ = filterPos_ >= 0 ? filterList_[static_cast<size_t>(filterPos_)] - 1 : -1;
    }
}

void TdxMemData::FilterRecordDeleted(int rawIndex) {
    if (!filtering_) {
        return;
    }
    const auto at = std::lower_bound(filterList_.begin(), filterList_.end(), rawIndex + 1);
    auto later = at;
    // A hidden deleted record erases nothing, but the later entries still shift down by one.
    if (at != filterList_.end() && *at == rawIndex + 1) {
        later = filterList_.erase(at);
    }
    for (auto it = later; it != filterList_.end(); ++it) {
        --*it;
    }
    const int size = static_cast<int>(filterList_.size());
    // The cursor keeps its list index unless that falls past the end; an emptied list gives -1.
    if (filterPos_ >= size) {
        filterPos_ = size - 1;
    }
    cursor_ = filterPos_ >= 0 ? filterList_[static_cast<size_t>(filterPos_)] - 1 : -1;
}

void TdxMemData::FilterRecordMoved(int from, int to) {
    if (!filtering_ || from == to) {
        return;
    }
    // Example: from 1 to 3. Raw 1 becomes entry 4, and raws 2 and 3 move down one place (entry =
    // raw). From 3 to 1: raws 1 and 2 move up one place (entry = raw + 2).
    for (int& entry : filterList_) {
        const int raw = entry - 1;
        if (raw == from) {
            entry = to + 1;
        } else if (from < to && raw > from && raw <= to) {
            entry = raw;  // raw - 1, plus one
        } else if (to < from && raw >= to && raw < from) {
            entry = raw + 2;
        }
    }
    // Rewritten entries can break the increasing order, and FilterPositionOf bisects, so the list
    // is sorted first. filterPos_ changes only when the moved record is visible.
    std::sort(filterList_.begin(), filterList_.end());
    const int position = FilterPositionOf(to);
    if (position >= 0) {
        filterPos_ = position;
    }
}

int TdxMemData::VisibleToRaw(int position) const {
    // Without a filter, positions are raw indexes; with one, an out-of-range position gives -1.
    if (!filtering_) {
        return position;
    }
    return position >= 0 && position < static_cast<int>(filterList_.size())
               ? filterList_[static_cast<size_t>(position)] - 1
               : -1;
}

}  // namespace spisotek
