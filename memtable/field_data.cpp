// Field values of the memory table: which record a field reads and writes in
// each dataset state (a stored block, the edit buffer or the calculation
// buffer), and the values' forms there.
#include <algorithm>
#include <cstring>

#include "memtable/mem_data.h"

namespace spisotek {

using memtable::TValueKind;

namespace {

// The states in which a field may be written.
bool AcceptsWrites(TDataSetState state) {
    // This switch only decides whether writing is allowed. In dsSetKey, dsFilter, dsNewValue and
    // dsInternalCalc, StateBuffer returns no buffer, so SetFieldData stores nothing in those
    // states; outside dsFilter and dsNewValue it still calls FieldChanged.
    switch (state) {
        case dsEdit:
        case dsInsert:
        case dsSetKey:
        case dsCalcFields:
        case dsFilter:
        case dsNewValue:
        case dsInternalCalc:
            return true;
        case dsInactive:
        case dsBrowse:
        case dsOldValue:
        case dsCurValue:
        case dsBlockRead:
        case dsOpening:
            return false;
    }
    return false;
}

}  // namespace

// Edit and insert share the edit buffer, and dsCalcFields uses the calc buffer. Every other state
// has no buffer of its own, and ActiveData then falls back to a stored block or to nothing.
const TdxMemData::RecordBuffer* TdxMemData::StateBuffer() const {
    switch (State()) {
        case dsEdit:
        case dsInsert:
            return &editBuffer_;
        case dsCalcFields:
            return &calcBuffer_;
        case dsInactive:
        case dsBrowse:
        case dsSetKey:
        case dsFilter:
        case dsNewValue:
        case dsOldValue:
        case dsCurValue:
        case dsBlockRead:
        case dsInternalCalc:
        case dsOpening:
            return nullptr;
    }
    return nullptr;
}

// StateBuffer only ever returns the address of editBuffer_ or calcBuffer_, which are members of
// this object. Because this method is non-const, casting away const gives writable access to that
// same member.
TdxMemData::RecordBuffer* TdxMemData::ActiveBuffer() {
    return const_cast<RecordBuffer*>(StateBuffer());
}

const unsigned char* TdxMemData::ActiveData() const {
    if (const RecordBuffer* buffer = StateBuffer()) {
        return buffer->data.data();
    }
    // Browsing reads the current record; the old value of an edited one is
    // the stored record too (a new record has none).
    const bool stored = State() == dsBrowse || (State() == dsOldValue && !insertingNew_);
    // With no valid cursor, for example on an empty table, there is no block to read and every
    // field reads as null.
    return stored && CursorValid() ? store_->Block(cursor_) : nullptr;
}

// The buffer is identified by address. A stored block's address matches neither buffer, so it
// yields nullptr, and callers then read through the store instead.
const TdxMemData::RecordBuffer* TdxMemData::BufferOf(const unsigned char* data) const {
    if (data == editBuffer_.data.data()) {
        return &editBuffer_;
    }
    return data == calcBuffer_.data.data() ? &calcBuffer_ : nullptr;
}

// Returns a pointer into the state's record, or nullptr for a null value. Fixed values point at
// raw bytes, text at characters, wide text at a std::u16string and blobs at a std::string,
// matching the forms SetFieldData accepts.
const void* TdxMemData::GetFieldData(const TField& field) const {
    const int bind = FieldBinding(field);
    if (!store_ || bind < 0) {
        return nullptr;
    }
    const unsigned char* data = ActiveData();
    if (data == nullptr) {
        return nullptr;
    }
    const RecordBuffer* buffer = BufferOf(data);  // none: a stored block
    if (field.IsBlob()) {
        const std::string* value = nullptr;
        if (buffer != nullptr) {
            value = &buffer->blobs[static_cast<size_t>(bind)];
        } else if (const auto* blobs = store_->Blobs(cursor_)) {
            value = &(*blobs)[static_cast<size_t>(bind)];
        }
        // An empty blob is reported as null, so a blob written as an empty string reads back the
        // same as a cleared one.
        return value != nullptr && !value->empty() ? value : nullptr;
    }
    const TdxMemField& desc = memFields_->Item(bind);
    if (buffer == nullptr) {
        // Stored blocks go through the store, which settles nullness itself. The flag test below
        // is needed only for the buffers.
        return store_->ValueOrNull(data, desc);
    }
    // The byte at desc.offset is the field's assigned flag, and 0 means null.
    if (data[desc.offset] == 0) {
        return nullptr;
    }
    switch (desc.kind) {
        case TValueKind::kFixed:
            return data + desc.valueOffset;
        case TValueKind::kText:
            // This is either a view into the stored record the buffer was copied from, or the
            // buffer's own string once the field has been rewritten.
            return BufferText(*buffer, desc).data();
        case TValueKind::kWide:
            return &buffer->wide[static_cast<size_t>(desc.wideIndex)];
        case TValueKind::kBlob:
            break;  // blob fields have no descriptor
    }
    return nullptr;
}

void TdxMemData::SetFieldData(TField& field, const void* value) {
    const TDataSetState state = State();
    if (!AcceptsWrites(state)) {
        DatabaseError("Dataset not in edit or insert mode");
    }
    RecordBuffer* buffer = ActiveBuffer();
    const int bind = FieldBinding(field);
    // Nothing is stored when the state has no buffer, the field has no binding or descriptors are
    // missing, or when a Calculated field is written during dsCalcFields. The change notice at the
    // end still follows the state rule either way.
    const bool keep = buffer != nullptr && bind >= 0 && memFields_ &&
                      !(state == dsCalcFields && field.Calculated());
    if (keep && field.IsBlob()) {
        // A null blob is stored as an empty string, which GetFieldData later reports as null.
        buffer->blobs[static_cast<size_t>(bind)] =
            value != nullptr ? *static_cast<const std::string*>(value) : std::string();
    } else if (keep) {
        const TdxMemField& desc = memFields_->Item(bind);
        unsigned char* data = buffer->data.data();
        // The old value goes with the flag, so a cleared field reads as a
        // never-assigned one (empty text, 0) and no key finds it by the
        // value it had.
        data[desc.offset] = value != nullptr ? 1 : 0;
        if (value == nullptr) {
            // The whole slot is zeroed, which can be more than dataSize bytes, so no stale bytes
            // remain for keys to see.
            std::memset(data + desc.valueOffset, 0, static_cast<size_t>(desc.slotSize));
        }
        switch (desc.kind) {
            case TValueKind::kFixed:
                if (value != nullptr) {
                    // Exactly dataSize bytes are read from value, so the caller must supply at
                    // least that many.
                    std::memcpy(data + desc.valueOffset, value, static_cast<size_t>(desc.dataSize));
                }
                break;
            case TValueKind::kText: {
                const auto index = static_cast<size_t>(desc.textIndex);
                if (value != nullptr) {
                    const auto* text = static_cast<const char*>(value);
                    // The copy stops at a zero byte or after dataSize - 1 bytes. For example, with
                    // a dataSize of 21, at most 20 characters are kept.
                    buffer->texts[index].assign(
                        text, strnlen(text, static_cast<size_t>(desc.dataSize - 1)));
                } else {
                    buffer->texts[index].clear();
                }
                // Dropping the reference makes BufferText return the buffer's own string instead
                // of the stored record's old text.
                buffer->textRefs[index] = std::string_view();
                break;
            }
            case TValueKind::kWide: {
                std::u16string& wide = buffer->wide[static_cast<size_t>(desc.wideIndex)];
                if (value != nullptr) {
                    wide = *static_cast<const std::u16string*>(value);
                } else {
                    wide.clear();
                }
                break;
            }
            case TValueKind::kBlob:
                break;  // blob fields have no descriptor
        }
    }
    // Calculation, filter and new-value writes raise no change notice. Every other accepted state
    // does, including those that stored nothing.
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue) {
        FieldChanged(field);
    }
}

// A default string_view has a null data pointer and means "no reference". An empty view with a
// non-null pointer still counts as a reference and wins over texts.
std::string_view TdxMemData::BufferText(const RecordBuffer& buffer, const TdxMemField& desc) const {
    const auto index = static_cast<size_t>(desc.textIndex);
    const std::string_view ref = buffer.textRefs[index];
    return ref.data() != nullptr ? ref : std::string_view(buffer.texts[index]);
}

// The edit buffer refers to the caller's text without copying it, so that text must stay alive
// while the buffer uses it. The buffer's own string is left as it is, but BufferText prefers the
// reference.
void TdxMemData::SetTextRef(const TdxMemField& desc, std::string_view text) {
    editBuffer_.data[static_cast<size_t>(desc.offset)] = 1;
    editBuffer_.textRefs[static_cast<size_t>(desc.textIndex)] = text;
    FieldChanged(*desc.field);
}

// A false result means null, a blob, or no readable record. Non-text fields are formatted by the
// base class instead.
bool TdxMemData::GetFieldText(const TField& field, std::string_view& text) const {
    const int bind = FieldBinding(field);
    const unsigned char* data = store_ && bind >= 0 ? ActiveData() : nullptr;
    if (data == nullptr || field.IsBlob()) {
        return false;
    }
    const TdxMemField& desc = memFields_->Item(bind);
    if (!desc.IsText()) {
        return TDataSet::GetFieldText(field, text);
    }
    if (data[desc.offset] == 0) {
        return false;
    }
    const RecordBuffer* buffer = BufferOf(data);
    text = buffer != nullptr ? BufferText(*buffer, desc) : TdxRecordStore::Text(data, desc);
    return true;
}

// The buffer's vectors must already be sized for the record. Flags and fixed values are copied as
// bytes, wide text and blobs are copied as strings, and a record without blobs gives empty ones.
void TdxMemData::CopyRecordToBuffer(int rawIndex, RecordBuffer& buffer) const {
    const unsigned char* block = store_->Block(rawIndex);
    std::memcpy(buffer.data.data(), block, static_cast<size_t>(memFields_->RecordSize()));
    // Stored texts never change, so the buffer may refer to them.
    for (int descIndex : memFields_->TextFields()) {
        const TdxMemField& desc = memFields_->Item(descIndex);
        // The buffer's own string is cleared so it holds nothing stale under the reference.
        buffer.textRefs[static_cast<size_t>(desc.textIndex)] = TdxRecordStore::Text(block, desc);
        buffer.texts[static_cast<size_t>(desc.textIndex)].clear();
    }
    for (int descIndex : memFields_->WideFields()) {
        const TdxMemField& desc = memFields_->Item(descIndex);
        buffer.wide[static_cast<size_t>(desc.wideIndex)] = store_->Wide(block, desc);
    }
    const std::vector<std::string>* blobs = store_->Blobs(rawIndex);
    for (size_t i = 0; i < buffer.blobs.size(); ++i) {
        buffer.blobs[i] = blobs != nullptr ? (*blobs)[i] : std::string();
    }
    buffer.recordId = store_->RecordId(rawIndex);
    // The copy is marked as the current record, carrying the stored record's id.
    buffer.bookmarkFlag = bfCurrent;
}

// The calc buffer starts from the current record, or from zero bytes with no valid cursor. After
// that, every calculated field but the first has its assigned flag cleared, so each one reads as
// null until calculated again.
void TdxMemData::ClearCalcFields() {
    if (CursorValid()) {
        CopyRecordToBuffer(cursor_, calcBuffer_);
    } else {
        std::fill(calcBuffer_.data.begin(), calcBuffer_.data.end(), 0);
    }
    if (!memFields_ || memFields_->Count() < 2) {
        return;
    }
    // The first calculated field is RecId, which keeps its value.
    const auto& calcFields = memFields_->CalcFields();
    for (size_t i = 1; i < calcFields.size(); ++i) {
        // Calculated fields without a descriptor have no slot and are skipped.
        if (const TdxMemField* desc = DescriptorOrNull(*calcFields[i])) {
            calcBuffer_.data[static_cast<size_t>(desc->offset)] = 0;
        }
    }
}

}  // namespace spisotek
