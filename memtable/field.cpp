/*
 * A field reads and writes its value only through its dataset: GetFieldData gives a pointer to the
 * active record's stored value, or null, and SetFieldData stores bytes, where nullptr clears the
 * value. Conversions use the operations of the field's type row: format and parse for text, and
 * load and store for typed values. Text fields get their text straight from GetFieldText. The
 * typed accessors all go through Value and SetValue, so they convert as the type's row does.
 */
#include "memtable/field.h"

#include <limits>

#include "memtable/dataset.h"
#include "memtable/db_error.h"
#include "platform/cp1250.h"

namespace spisotek {

using memtable::TValueKind;

TField::TField(TDataSet& dataSet, std::string fieldName, TFieldType type, int size, TFieldKind kind)
    : dataSet_(&dataSet),
      fieldName_(std::move(fieldName)),
      dataType_(type),
      typeInfo_(memtable::FieldTypeOf(type)),
      size_(size),
      fieldKind_(kind) {
    // A negative size counts as 0, and a size of 0 takes the type's default size when the type is
    // known.
    if (size_ < 0) {
        size_ = 0;
    }
    if (size_ == 0 && typeInfo_ != nullptr) {
        size_ = typeInfo_->defaultSize;
    }
}

void TField::SetValueBytes(const void* bytes) {
    dataSet_->SetFieldData(*this, bytes);
}

const memtable::TFieldTypeInfo& TField::WritableType() const {
    // Every write path goes through here, so a type without a row refuses any assignment, while
    // reads of it just give null.
    if (typeInfo_ == nullptr) {
        throw EDatabaseError("Field '" + DisplayName() + "' cannot be modified");
    }
    return *typeInfo_;
}

bool TField::IsNull() const {
    return dataSet_->GetFieldData(*this) == nullptr;
}

std::string_view TField::AsStringView() const {
    if (IsKind(TValueKind::kText)) {
        std::string_view text;
        dataSet_->GetFieldText(*this, text);
        return text;
    }
    // The cache is overwritten by the next call on the same field, which ends the validity of a
    // view returned earlier.
    textCache_ = AsString();
    return textCache_;
}

std::string TField::AsString() const {
    if (IsKind(TValueKind::kText)) {
        // The dataset knows the text's length.
        std::string_view text;
        dataSet_->GetFieldText(*this, text);
        return std::string(text);
    }
    const void* data = dataSet_->GetFieldData(*this);
    if (data == nullptr || typeInfo_ == nullptr) {
        return {};
    }
    return typeInfo_->ops->format(data);
}

void TField::SetAsString(std::string_view text) {
    // The value is parsed into a local first, so a parse error raises before the dataset is
    // written.
    memtable::TStoredValue value;
    WritableType().ops->parse(text, *this, value);
    SetValueBytes(value.Data());
}

TVariant TField::Value() const {
    const void* data = dataSet_->GetFieldData(*this);
    if (data == nullptr || typeInfo_ == nullptr) {
        return TVariant();
    }
    return typeInfo_->ops->load(data);
}

memtable::TStoredValue TField::StoredForm(const TVariant& value) const {
    memtable::TStoredValue stored;
    // A null value needs no type row, so it gives an empty stored form even for a type that cannot
    // be modified.
    if (!value.IsNull()) {
        WritableType().ops->store(value, *this, stored);
    }
    return stored;
}

void TField::SetValue(const TVariant& value) {
    if (value.IsNull()) {
        // Null goes through Clear, which passes nullptr to the dataset.
        Clear();
        return;
    }
    SetValueBytes(StoredForm(value).Data());
}

// The typed accessors read and write through the typed value, so every type
// converts as its row says.

int64_t TField::AsLargeInt() const {
    return Value().AsInt64();
}

void TField::SetAsLargeInt(int64_t value) {
    SetValue(TVariant(value));
}

int32_t TField::AsInteger() const {
    const int64_t value = AsLargeInt();
    // Values outside 32 bits are refused rather than truncated. For example, 3000000000 is above
    // 2147483647 and raises EConvertError.
    if (value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        throw EConvertError("'" + std::to_string(value) + "' is not a valid integer value");
    }
    return static_cast<int32_t>(value);
}

void TField::SetAsInteger(int32_t value) {
    SetAsLargeInt(value);
}

double TField::AsFloat() const {
    return Value().AsDouble();
}

void TField::SetAsFloat(double value) {
    SetValue(TVariant(value));
}

bool TField::AsBoolean() const {
    return Value().AsBoolean();
}

void TField::SetAsBoolean(bool value) {
    SetValue(TVariant(value));
}

double TField::AsDateTime() const {
    return Value().AsDateTime();
}

void TField::SetAsDateTime(double value) {
    SetValue(TVariant::FromDateTime(value));
}

int64_t TField::AsCurrency() const {
    return Value().AsCurrency();
}

void TField::SetAsCurrency(int64_t scaled) {
    SetValue(TVariant::FromCurrency(scaled));
}

// Wide text goes through the 8-bit edit text for every other type, so an
// empty text clears a number field as typing it would.
std::u16string TField::AsWideString() const {
    if (IsKind(TValueKind::kWide)) {
        const void* data = dataSet_->GetFieldData(*this);
        // The stored value of a wide field is a std::u16string object.
        return data == nullptr ? std::u16string() : *static_cast<const std::u16string*>(data);
    }
    return platform::Cp1250ToUtf16(AsString());
}

void TField::SetAsWideString(std::u16string_view text) {
    if (IsKind(TValueKind::kWide)) {
        // The dataset receives the address of a local string, which lives only for this call.
        const std::u16string value(text);
        SetValueBytes(&value);
        return;
    }
    SetAsString(platform::Utf16ToCp1250(text));
}

TVariant TField::OldValue() const {
    return dataSet_->OldFieldValue(*this);
}

void TField::Clear() {
    SetValueBytes(nullptr);
}

}  // namespace spisotek
