// The field types of the dataset base and what the memory table knows about
// each one it stores.
//
// Everything that depends on a field's type is in one row of the table in
// field_type.cpp, one row per stored type: the bytes of its stored value,
// where that value lives (TValueKind), the field size a new field gets, its
// code in stored table data, the kind of typed value it reads as, and its
// operations (TValueOps): a stored value read as a typed value and a typed
// value stored, the edit text both ways, and its order. The engine asks the
// row instead of switching on the type, so a type without a row is simply
// one the table refuses to open with (CONTRIBUTING.md, "Adding a field
// type"). Comparison and sort keys are both built from the row's one order
// (TValueOrder), so sorting and key location cannot disagree. The rows are
// immutable; everything here may be used from any thread except where an
// operation reaches the user's collator, which is itself immutable.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "memtable/variant.h"

namespace spisotek {

class TField;

// In the order of the data-access platform the directory's design comes from.
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd
};
// One more than the last enumerator above; it must follow the list.
inline constexpr int kFieldTypeCount = ftFMTBcd + 1;

// The platform's name of a field type ("ftString").
const char* FieldTypeName(TFieldType type);
// Bytes of a field type's stored value (ftString: size + 1); 0 for blob types
// and for types without a stored form.
int FieldDataSize(TFieldType type, int size);
bool IsBlobType(TFieldType type);

namespace memtable {

// Where a stored value lives, and the form in which the dataset hands it over
// and takes it (TDataSet::GetFieldData / SetFieldData).
enum class TValueKind {
    kFixed,  // value bytes in the record block: unsigned char[data size]
    kText,   // zero-terminated 8-bit text: const char*
    kWide,   // UTF-16 text held by the table: std::u16string
    kBlob,   // bytes beside the record block: std::string
};

// The most bytes a kFixed value takes (ftBCD).
inline constexpr int kMaxFixedSize = 34;

// A T from stored bytes, which need not be aligned for it, and back.
template <typename T>
T LoadStored(const void* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}
template <typename T>
void StoreStored(void* bytes, T value) {
    std::memcpy(bytes, &value, sizeof value);
}

// A value in the stored form of its type, held outside any record: a
// converted key, a parsed text, a typed value made ready for a field. Null
// until a value is put in.
class TStoredValue {
  public:
    bool IsNull() const { return null_; }
    // The value in the form of its kind (see TValueKind); nullptr when null.
    const void* Data() const;

    void SetNull() { null_ = true; }
    // The bytes of a kFixed value, to be filled (kMaxFixedSize of them).
    unsigned char* Fixed();
    void SetText(std::string text);
    void SetWide(std::u16string text);
    void SetBlob(std::string bytes);
    // A copy of a stored value of that kind (kFixed: size bytes); data may be
    // nullptr for null.
    void Assign(TValueKind kind, const void* data, int size);

    // The text of a kText or kBlob value; the text of a kWide one.
    const std::string& Text() const { return text_; }
    const std::u16string& Wide() const { return wide_; }

  private:
    TValueKind kind_ = TValueKind::kFixed;
    bool null_ = true;
    unsigned char bytes_[kMaxFixedSize];
    std::string text_;
    std::u16string wide_;
};

// How the values of a type order: the one source of both the comparison and
// the byte sort key of its values.
enum class TOrderKind {
    kRank,  // by a number whose unsigned order is the values' order
    kText,  // by the user's collator over 8-bit text
    kNone,  // never ordered: every two values are equal
};

struct TValueOrder {
    TOrderKind kind = TOrderKind::kNone;
    // kRank: the value's rank. May raise, as a date that is no valid time
    // stamp does.
    uint64_t (*rank)(const void* stored) = nullptr;
    // kRank, optional: values that order before every other and equal each
    // other, decided without taking a rank (a zero date).
    bool (*first)(const void* stored) = nullptr;
    // kText: the text the collator orders; scratch may hold it.
    std::string_view (*text)(const void* stored, std::string& scratch) = nullptr;
};

// What a type does with its values. stored always points at a value of the
// type's kind, never null; field is the field being read or assigned, for its
// size and the name errors give.
struct TValueOps {
    // The stored value as a typed value (TField::Value).
    TVariant (*load)(const void* stored);
    // A typed value (not null) in stored form, with the errors an assignment
    // of it raises (TField::SetValue).
    void (*store)(const TVariant& value, const TField& field, TStoredValue& out);
    // The edit text of a stored value (TField::AsString).
    std::string (*format)(const void* stored);
    // An edit text in stored form (TField::SetAsString); out stays null for
    // text a type takes as null.
    void (*parse)(std::string_view text, const TField& field, TStoredValue& out);
    TValueOrder order;
};

// Everything the memory table knows about one type it stores.
struct TFieldTypeInfo {
    TFieldType type;
    TValueKind kind;
    // Bytes of a stored value; a kText value has the field's Size() more.
    int dataSize;
    // Size() of a field created with size 0.
    int defaultSize;
    // The type's code in stored table data.
    int storedCode;
    // Values number themselves when a record enters the store (see RecId).
    bool autoIncrement;
    // What the stored value reads as (TField::Value).
    TVariant::Type valueType;
    const TValueOps* ops;

    int DataSize(int size) const { return kind == TValueKind::kText ? size + dataSize : dataSize; }
    // -1, 0, 1 for two stored values of the type (neither null).
    int Compare(const void* a, const void* b, bool caseInsensitive) const;
    // Replaces key with a byte string whose order is Compare's.
    void SortKey(const void* value, bool caseInsensitive, std::string& key) const;
};

// The row of a type; nullptr for a type the table does not store.
const TFieldTypeInfo* FieldTypeOf(TFieldType type);
// The row of a stored-data type code; nullptr for an unknown code.
const TFieldTypeInfo* FieldTypeOfStoredCode(int code);
// Every stored type, in stored-data code order.
std::span<const TFieldTypeInfo> FieldTypes();

}  // namespace memtable
}  // namespace spisotek
