/*
 * Implements the dataset's generic behaviour on top of the virtual record-level requests a
 * concrete table answers: listener bookkeeping, field ownership, open and close, navigation, and
 * the insert, edit, post, cancel and delete states. Most public calls follow one path: check the
 * state (CheckActive or CheckBrowseMode), fire the Before event, call an Internal request, set
 * state_ and modified_, reload the active record through GetRecord or Resync, run CalculateFields,
 * then fire the After event. bof_ and eof_ are both true when no record is active, which is what
 * IsEmpty reads. Edit, post and delete requests run through RunChecked, so the error events can
 * retry or abort them. Temporary states such as dsCalcFields and dsOldValue are swapped in and
 * restored even when the callee throws.
 */
#include "memtable/dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/text_collator.h"

namespace spisotek {

TDataSet::TDataSet(std::string name) : name_(std::move(name)) {}

TDataSet::~TDataSet() {
    // A listener may detach itself while it hears of the end.
    const std::vector<TDataSetListener*> listeners = listeners_;
    // Clearing before the calls means a RemoveListener from inside DataSetDestroyed finds nothing
    // to remove, and the loop runs over the copy.
    listeners_.clear();
    for (TDataSetListener* listener : listeners) {
        listener->DataSetDestroyed(*this);
    }
}

void TDataSet::AddListener(TDataSetListener* listener) {
    // Null and an already attached listener are ignored, so each listener is in the list once and
    // hears each notification once.
    if (listener != nullptr &&
        std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
        listeners_.push_back(listener);
    }
}

void TDataSet::RemoveListener(TDataSetListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void TDataSet::NotifyListeners() {
    // Listeners may attach or detach while they hear it.
    const std::vector<TDataSetListener*> listeners = listeners_;
    for (TDataSetListener* listener : listeners) {
        // Checked against the live list: a listener detached by an earlier one in this round is
        // skipped, and one attached during it waits for the next notification because only the
        // copy is walked.
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) {
            listener->DataSetStateChanged(*this);
        }
    }
}

std::string TDataSet::Qualify(std::string_view message) const {
    // With an empty name the message is returned as it is; with "tBaza" and "x" the result is
    // "tBaza: x".
    if (name_.empty()) {
        return std::string(message);
    }
    std::string text = name_;
    text += ": ";
    text += message;
    return text;
}

void TDataSet::DatabaseError(std::string_view message) const {
    throw EDatabaseError(Qualify(message));
}

void TDataSet::CheckActive() const {
    if (state_ == dsInactive) {
        DatabaseError("Cannot perform this operation on a closed dataset");
    }
}

void TDataSet::CheckInactive() const {
    if (state_ != dsInactive) {
        DatabaseError("Cannot perform this operation on an open dataset");
    }
}

TField& TDataSet::AddField(std::string fieldName, TFieldType type, int size, TFieldKind kind) {
    CheckInactive();
    fields_.push_back(std::make_unique<TField>(*this, std::move(fieldName), type, size, kind));
    // Field objects are named after their table and field ("tBazanazwisko").
    fields_.back()->SetName(name_ + fields_.back()->FieldName());
    // Keeps each field's index_ equal to its position; after removing field 1 of 3, the former
    // field 2 becomes 1.
    RenumberFields();
    return *fields_.back();
}

void TDataSet::RemoveField(TField& field) {
    CheckInactive();
    // A field this dataset does not own matches nothing and leaves the list unchanged.
    for (auto it = fields_.begin(); it != fields_.end(); ++it) {
        if (it->get() == &field) {
            fields_.erase(it);
            break;
        }
    }
    RenumberFields();
}

void TDataSet::RenumberFields() {
    for (size_t i = 0; i < fields_.size(); ++i) {
        fields_[i]->index_ = static_cast<int>(i);
    }
}

TField* TDataSet::FindField(std::string_view name) const {
    const auto& collator = platform::TextCollator::User();
    for (const auto& field : fields_) {
        // The exact comparison spares the collator call in the common case; the first match in
        // field order wins.
        if (field->FieldName() == name || collator.Equal(field->FieldName(), name, true)) {
            return field.get();
        }
    }
    return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) const {
    TField* field = FindField(name);
    if (field == nullptr) {
        // DatabaseError never returns, so the dereference below runs only for a found field.
        DatabaseError("Field '" + std::string(name) + "' not found");
    }
    return *field;
}

void TDataSet::SetActive(bool active) {
    // Reopening an open dataset or closing a closed one fires no events and notifies no listeners.
    if (active == Active()) {
        return;
    }
    if (active) {
        DoBeforeOpen();
        OpenCursor();
        DoAfterOpen();
    } else {
        DoBeforeClose();
        SetState(dsInactive);
        modified_ = false;
        InternalClose();
        // Both flags true makes IsEmpty report true while closed.
        bof_ = true;
        eof_ = true;
        DoAfterClose();
    }
    // Reached only when every step above returned, so listeners hear only of an open or close that
    // completed.
    NotifyListeners();
}

void TDataSet::OpenCursor() {
    // Rebuilt on each open, only from data and internal-calc fields; fields of other kinds get no
    // definition.
    fieldDefs_.clear();
    for (const auto& field : fields_) {
        if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) {
            fieldDefs_.push_back(
                {field->FieldName(), field->DataType(), field->Size(), field->Required()});
        }
    }
    InternalOpen();
    SetState(dsBrowse);
    modified_ = false;
    InternalFirst();
    const bool found = GetRecord(gmNext, false) == grOK;
    // After opening, bof_ is always true and eof_ is true only when the first fetch found nothing,
    // so an empty table has both set.
    bof_ = true;
    eof_ = !found;
    if (found) {
        CalculateFields();
    }
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    // A pending edit is resolved before navigation: a modified record is posted (which may throw),
    // an unmodified one cancelled.
    if (state_ == dsEdit || state_ == dsInsert) {
        if (modified_) {
            Post();
        } else {
            Cancel();
        }
    } else if (state_ == dsSetKey) {
        SetState(dsBrowse);
    }
}

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    InternalFirst();
    const bool found = GetRecord(gmNext, false) == grOK;
    bof_ = true;
    eof_ = !found;
    if (found) {
        CalculateFields();
    }
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    InternalLast();
    const bool found = GetRecord(gmPrior, false) == grOK;
    eof_ = true;
    bof_ = !found;
    if (found) {
        CalculateFields();
    }
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    int moved = 0;
    // Moving forward at eof or backward at bof does nothing, fires no scroll events and returns 0.
    // On record 3 of 5, MoveBy(4) fetches twice, fails the third time, sets eof_ and returns 2.
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        DoBeforeScroll();
        bof_ = false;
        eof_ = false;
        while (distance > 0) {
            if (GetRecord(gmNext, false) != grOK) {
                eof_ = true;
                break;
            }
            --distance;
            ++moved;
        }
        while (distance < 0) {
            if (GetRecord(gmPrior, false) != grOK) {
                bof_ = true;
                break;
            }
            ++distance;
            --moved;
        }
        if (moved != 0) {
            CalculateFields();
        }
        DoAfterScroll();
    }
    return moved;
}

void TDataSet::Next() {
    MoveBy(1);
}

void TDataSet::Prior() {
    MoveBy(-1);
}

void TDataSet::Resync() {
    // Falls back from the current record to the next, then the prior; when none is found both
    // flags become true, as for an empty table.
    bool found = GetRecord(gmCurrent, false) == grOK;
    if (!found) {
        found = GetRecord(gmNext, false) == grOK;
    }
    if (!found) {
        found = GetRecord(gmPrior, false) == grOK;
    }
    bof_ = !found;
    eof_ = !found;
    if (found) {
        CalculateFields();
    }
}

void TDataSet::BeginInsertAppend(bool append) {
    CheckBrowseMode();
    if (!CanModify()) {
        DatabaseError("Cannot modify a read-only dataset");
    }
    DoBeforeInsert();
    DoBeforeScroll();
    // Append places the record at the end; Insert into an empty dataset marks it bfBOF, otherwise
    // bfInserted before the current record.
    const TBookmarkFlag flag = append ? bfEOF : (IsEmpty() ? bfBOF : bfInserted);
    InternalInitRecord(flag);
    SetState(dsInsert);
    modified_ = false;
    try {
        DoOnNewRecord();
    } catch (...) {
        InternalCancel();
        SetState(dsBrowse);
        Resync();
        throw;
    }
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Append() {
    BeginInsertAppend(true);
}

void TDataSet::Insert() {
    BeginInsertAppend(false);
}

void TDataSet::Edit() {
    // Already editing or inserting returns without any check; an open empty dataset turns Edit
    // into Insert.
    if (state_ == dsEdit || state_ == dsInsert) {
        return;
    }
    CheckActive();
    if (IsEmpty()) {
        Insert();
        return;
    }
    CheckBrowseMode();
    if (!CanModify()) {
        DatabaseError("Cannot modify a read-only dataset");
    }
    Fire(BeforeEdit);
    RunChecked([this] { InternalEdit(); }, OnEditError);
    // The state changes only after InternalEdit succeeded, possibly after retries.
    SetState(dsEdit);
    modified_ = false;
    Fire(AfterEdit);
}

void TDataSet::CheckRequiredFields() {
    for (const auto& field : fields_) {
        if (field->Required() && field->FieldKind() == fkData && !field->ReadOnly() &&
            field->IsNull()) {
            throw EDatabaseError("Field '" + field->DisplayName() + "' must have a value");
        }
    }
}

void TDataSet::Post() {
    if (state_ != dsEdit && state_ != dsInsert) {
        CheckActive();
        return;
    }
    DoBeforePost();
    // If any of these throws, the state stays dsEdit or dsInsert, so the record can be corrected
    // and posted again.
    RunChecked(
        [this] {
            CheckRequiredFields();
            InternalSetToActiveRecord();
            InternalPost();
        },
        OnPostError);
    SetState(dsBrowse);
    modified_ = false;
    Resync();
    DoAfterPost();
}

void TDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert) {
        return;
    }
    DoBeforeCancel();
    InternalCancel();
    SetState(dsBrowse);
    modified_ = false;
    Resync();
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    if (state_ == dsInsert || state_ == dsSetKey) {
        // A record being inserted is not stored yet, so deleting it means cancelling it.
        Cancel();
        return;
    }
    if (IsEmpty()) {
        DatabaseError("Cannot perform this operation on an empty dataset");
    }
    Fire(BeforeDelete);
    DoBeforeScroll();
    RunChecked([this] { InternalDelete(); }, OnDeleteError);
    SetState(dsBrowse);
    modified_ = false;
    Resync();
    Fire(AfterDelete);
    DoAfterScroll();
}

void TDataSet::RunChecked(const std::function<void()>& operation,
                          const TDataSetErrorEvent& onError) {
    // The error handler starts with daFail, so a handler that sets nothing fails the request;
    // daRetry runs the operation again, as often as the handler asks. Exceptions outside
    // EDataError pass through untouched.
    for (;;) {
        try {
            operation();
            return;
        } catch (const EDataError& error) {
            if (!onError) {
                throw;
            }
            TDataAction action = daFail;
            onError(*this, error, action);
            if (action == daFail) {
                throw;
            }
            if (action == daAbort) {
                throw EAbort();
            }
        }
    }
}

void TDataSet::CalculateFields() {
    if (!OnCalcFields) {
        return;
    }
    const TDataSetState saved = state_;
    // While in this state FieldChanged leaves modified_ alone, so assignments in OnCalcFields
    // never make the record look edited.
    state_ = dsCalcFields;
    try {
        ClearCalcFields();
        OnCalcFields(*this);
    } catch (...) {
        state_ = saved;
        throw;
    }
    state_ = saved;
}

bool TDataSet::GetFieldText(const TField& field, std::string_view& text) const {
    const auto* data = static_cast<const char*>(GetFieldData(field));
    if (data == nullptr) {
        return false;
    }
    // The text stops at the first zero byte or after Size()+1 bytes; for Size 10 at most 11 bytes
    // are read.
    text = std::string_view(data, strnlen(data, static_cast<size_t>(field.Size()) + 1));
    return true;
}

TVariant TDataSet::OldFieldValue(const TField& field) {
    const TDataSetState saved = state_;
    // A closed dataset has no stored value to report and returns a null variant.
    if (saved == dsInactive) {
        return TVariant();
    }
    state_ = dsOldValue;
    TVariant value;
    try {
        value = field.Value();
    } catch (...) {
        state_ = saved;
        throw;
    }
    state_ = saved;
    return value;
}

void TDataSet::FieldChanged(TField& /*field*/) {
    // Only assignments outside calculation, filtering and dsNewValue mark the record modified,
    // which decides whether CheckBrowseMode posts or cancels.
    if (state_ != dsCalcFields && state_ != dsFilter && state_ != dsNewValue) {
        modified_ = true;
    }
}

void TDataSet::SetFiltered(bool filtered) {
    if (filtered_ == filtered) {
        return;
    }
    if (Active()) {
        // A pending edit is resolved before the filter changes; when closed only the flag changes
        // and the table is not told.
        CheckBrowseMode();
    }
    filtered_ = filtered;
    if (Active()) {
        InternalFilterChanged();
    }
}

}  // namespace spisotek
