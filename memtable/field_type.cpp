// The field types the memory table stores: one row each in kFieldTypes, at
// the end of this file, built from the value families above it. A new type
// is a new row, with a new family only when none of these fits.
#include "memtable/field_type.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>

#include "memtable/db_error.h"
#include "memtable/field.h"
#include "memtable/value_text.h"
#include "platform/ascii.h"
#include "platform/cp1250.h"
#include "platform/text_collator.h"

namespace spisotek {
namespace memtable {
namespace {

// Ranks: numbers mapped onto uint64_t so that the unsigned order is theirs.
uint64_t OrderedSigned(int64_t value) {
    // Flipping the sign bit keeps the order under unsigned comparison. For example, INT64_MIN
    // becomes 0, -1 becomes 0x7FFF...FFFF and 0 becomes 0x8000...0000.
    return static_cast<uint64_t>(value) ^ (uint64_t{1} << 63);
}

// A NaN after every number (all NaNs alike), -0 as 0.
uint64_t OrderedDouble(double value) {
    // All ones lies above the rank of +infinity (0xFFF0...0), so every NaN ranks after every
    // number, and all NaNs rank equal.
    if (std::isnan(value)) {
        return ~uint64_t{0};
    }
    // -0 == 0 holds, so this turns -0 into +0 and both zeros get one rank.
    if (value == 0) {
        value = 0;
    }
    const auto bits = std::bit_cast<uint64_t>(value);
    // Negative values have all their bits inverted, so a larger magnitude gives a smaller rank.
    // Positive values get the sign bit set, so they rank above all negatives. For example, 1.0
    // (0x3FF0...) becomes 0xBFF0..., while -1.0 (0xBFF0...) becomes 0x400F....
    return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

// Big-endian bytes: their byte order is the rank's order.
void AppendOrdered(std::string& key, uint64_t value) {
    // Eight bytes are written, most significant first. For example, 0x0102 becomes 00 00 00 00 00
    // 00 01 02, so comparing the keys byte by byte compares the ranks.
    for (int shift = 56; shift >= 0; shift -= 8) {
        key.push_back(static_cast<char>(value >> shift));
    }
}

template <typename T>
int Sign(T a, T b) {
    // Only operator< is used, so ranks that are equal under it give 0.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Throws EConvertError naming the text, the kind of value and the field's display name.
[[noreturn]] void RefuseText(std::string_view text, const char* kind, const TField& field) {
    throw EConvertError("'" + std::string(text) + "' is not a valid " + kind +
                        " value for field '" + field.DisplayName() + "'");
}

// An edit text through a parser of value_text.h, or the field's refusal of
// it as a kind ("integer") of value.
template <typename Parse>
auto ParsedOrRefused(std::string_view text, Parse parse, const char* kind, const TField& field) {
    // The parser's result must test false on failure and dereference to the value.
    const auto value = parse(text);
    if (!value) {
        RefuseText(text, kind, field);
    }
    return *value;
}

// ---------------------------------------------------------------------------
// Integers: ftSmallint (int16_t), ftWord (uint16_t), ftInteger and ftAutoInc
// (int32_t), ftLargeint (int64_t). Text must be a decimal integer that fits
// 32 bits (64 for ftLargeint); a value outside the type's range is refused.

template <typename T>
struct IntegerValues {
    // Types narrower than 64 bits are widened to int, which holds every int16_t and uint16_t
    // value.
    static TVariant Load(const void* stored) {
        if constexpr (sizeof(T) == sizeof(int64_t)) {
            return TVariant(LoadStored<int64_t>(stored));
        } else {
            return TVariant(static_cast<int>(LoadStored<T>(stored)));
        }
    }
    // Only narrower types are range-checked. For example, 40000 for ftSmallint throws
    // EDatabaseError giving the allowed range -32768 to 32767.
    static void StoreInteger(int64_t value, const TField& field, TStoredValue& out) {
        if constexpr (sizeof(T) < sizeof(int64_t)) {
            constexpr int64_t low = std::numeric_limits<T>::min();
            constexpr int64_t high = std::numeric_limits<T>::max();
            if (value < low || value > high) {
                throw EDatabaseError(std::to_string(value) + " is not a valid value for field '" +
                                     field.DisplayName() + "'. The allowed range is " +
                                     std::to_string(low) + " to " + std::to_string(high));
            }
        }
        StoreStored(out.Fixed(), static_cast<T>(value));
    }
    static void Store(const TVariant& value, const TField& field, TStoredValue& out) {
        StoreInteger(value.AsInt64(), field, out);
    }
    static std::string Format(const void* stored) { return std::to_string(LoadStored<T>(stored)); }
    static void Parse(std::string_view text, const TField& field, TStoredValue& out) {
        // Empty text leaves out untouched.
        if (text.empty()) {
            return;
        }
        const int64_t value = ParsedOrRefused(text, ParseInteger, "integer", field);
        // The 32-bit text check refuses first, with EConvertError. For example, "5000000000" for
        // ftInteger fails here, while "70000" for ftWord passes here and then fails StoreInteger's
        // range check with EDatabaseError.
        if (sizeof(T) < sizeof(int64_t) && (value < std::numeric_limits<int32_t>::min() ||
                                            value > std::numeric_limits<int32_t>::max())) {
            RefuseText(text, "integer", field);
        }
        StoreInteger(value, field, out);
    }
    // An unsigned value is already in order, so it is its own rank.
    static uint64_t Rank(const void* stored) {
        if constexpr (std::is_signed_v<T>) {
            return OrderedSigned(LoadStored<T>(stored));
        } else {
            return LoadStored<T>(stored);
        }
    }
};

// ---------------------------------------------------------------------------
// ftBoolean: two bytes, all ones for true; the first byte decides. Text is
// any beginning of "True" or "False", case ignored.

struct BooleanValues {
    static TVariant Load(const void* stored) {
        return TVariant(*static_cast<const unsigned char*>(stored) != 0);
    }
    static void StoreBoolean(bool value, TStoredValue& out) {
        // Both bytes are written, although Load, Format and Rank read only the first.
        StoreStored(out.Fixed(), static_cast<uint16_t>(value ? 0xFFFF : 0));
    }
    static void Store(const TVariant& value, const TField&, TStoredValue& out) {
        StoreBoolean(value.AsBoolean(), out);
    }
    static std::string Format(const void* stored) {
        return *static_cast<const unsigned char*>(stored) != 0 ? "True" : "False";
    }
    static void Parse(std::string_view text, const TField& field, TStoredValue& out) {
        if (text.empty()) {
            return;
        }
        // The two words differ in their first letter, so at most one test matches. For example,
        // "f" gives false, "TR" gives true, and "Tx" is refused.
        if (platform::StartsWithIgnoringAsciiCase("False", text)) {
            StoreBoolean(false, out);
        } else if (platform::StartsWithIgnoringAsciiCase("True", text)) {
            StoreBoolean(true, out);
        } else {
            RefuseText(text, "boolean", field);
        }
    }
    // False (0) ranks below true (0xFF).
    static uint64_t Rank(const void* stored) { return *static_cast<const unsigned char*>(stored); }
};

// ---------------------------------------------------------------------------
// ftFloat and ftCurrency: an IEEE double.

struct DoubleValues {
    static TVariant Load(const void* stored) { return TVariant(LoadStored<double>(stored)); }
    static void Store(const TVariant& value, const TField&, TStoredValue& out) {
        StoreStored(out.Fixed(), value.AsDouble());
    }
    static std::string Format(const void* stored) {
        return FormatFloat(LoadStored<double>(stored));
    }
    static void Parse(std::string_view text, const TField& field, TStoredValue& out) {
        if (text.empty()) {
            return;
        }
        // The parsed value is stored as it is, so Format may show it in a different form.
        StoreStored(out.Fixed(), ParsedOrRefused(text, ParseFloat, "floating point", field));
    }
    static uint64_t Rank(const void* stored) { return OrderedDouble(LoadStored<double>(stored)); }
};

// ---------------------------------------------------------------------------
// ftBCD: a packed decimal, read and ordered as fixed-point with 4 decimals.

struct BcdValues {
    // A value of 1.5 is held as 15000.
    static int64_t Scaled(const void* stored) {
        return BcdToCurrency(static_cast<const unsigned char*>(stored));
    }
    static TVariant Load(const void* stored) { return TVariant::FromCurrency(Scaled(stored)); }
    static void Store(const TVariant& value, const TField&, TStoredValue& out) {
        CurrencyToBcd(value.AsCurrency(), out.Fixed());
    }
    static std::string Format(const void* stored) { return FormatCurrency(Scaled(stored)); }
    static void Parse(std::string_view text, const TField& field, TStoredValue& out) {
        if (text.empty()) {
            return;
        }
        // The refusal names the kind "floating point", like ftFloat and ftCurrency.
        CurrencyToBcd(ParsedOrRefused(text, ParseCurrency, "floating point", field), out.Fixed());
    }
    static uint64_t Rank(const void* stored) { return OrderedSigned(Scaled(stored)); }
};

// ---------------------------------------------------------------------------
// ftDate (int32_t day number), ftTime (int32_t milliseconds since midnight)
// and ftDateTime (double: day number * 86400000 + milliseconds). A zero
// stored value orders first; others order as date-times, and one that is no
// valid time stamp makes the comparison fail.

enum class DatePart { kDate, kTime, kDateTime };

template <DatePart Part>
struct DateValues {
    // A date is read with time 0, and a time is placed on day kDateDelta. A date-time converts its
    // millisecond count back to a time stamp.
    static double ToDateTime(const void* stored) {
        if constexpr (Part == DatePart::kDate) {
            return TimeStampToDateTime({0, LoadStored<int32_t>(stored)});
        } else if constexpr (Part == DatePart::kTime) {
            return TimeStampToDateTime({LoadStored<int32_t>(stored), kDateDelta});
        } else {
            return TimeStampToDateTime(MSecsToTimeStamp(LoadStored<double>(stored)));
        }
    }
    // Only one part of the time stamp is kept: a date drops the time of day, and a time drops the
    // date.
    static void FromDateTime(double value, TStoredValue& out) {
        const TimeStamp stamp = DateTimeToTimeStamp(value);
        if constexpr (Part == DatePart::kDate) {
            StoreStored(out.Fixed(), stamp.date);
        } else if constexpr (Part == DatePart::kTime) {
            StoreStored(out.Fixed(), stamp.time);
        } else {
            StoreStored(out.Fixed(), TimeStampToMSecs(stamp));
        }
    }
    static TVariant Load(const void* stored) { return TVariant::FromDateTime(ToDateTime(stored)); }
    static void Store(const TVariant& value, const TField&, TStoredValue& out) {
        FromDateTime(value.AsDateTime(), out);
    }
    static std::string Format(const void* stored) {
        if constexpr (Part == DatePart::kDate) {
            return FormatDate(ToDateTime(stored));
        } else if constexpr (Part == DatePart::kTime) {
            return FormatTime(ToDateTime(stored));
        } else {
            return FormatDateTime(ToDateTime(stored));
        }
    }
    static void Parse(std::string_view text, const TField&, TStoredValue& out) {
        if (text.empty()) {
            return;
        }
        const auto value = ParseDateTime(text);
        if (!value) {
            const char* kind = Part == DatePart::kDate   ? "date"
                               : Part == DatePart::kTime ? "time"
                                                         : "date and time";
            // Unlike the other families, this refusal does not name the field.
            throw EConvertError("'" + std::string(text) + "' is not a valid " + kind);
        }
        FromDateTime(*value, out);
    }
    // This test feeds the order's "first" predicate, so a zero value ranks before any other value
    // without ToDateTime ever being called on it.
    static bool Zero(const void* stored) {
        if constexpr (Part == DatePart::kDateTime) {
            return LoadStored<double>(stored) == 0;
        } else {
            return LoadStored<int32_t>(stored) == 0;
        }
    }
    static uint64_t Rank(const void* stored) { return OrderedDouble(ToDateTime(stored)); }
};

// ---------------------------------------------------------------------------
// ftString: zero-terminated 8-bit text of at most Size() characters; an empty
// text is a value, not null.

struct TextValues {
    static const char* Text(const void* stored) { return static_cast<const char*>(stored); }
    static TVariant Load(const void* stored) { return TVariant(std::string(Text(stored))); }
    static void Parse(std::string_view text, const TField& field, TStoredValue& out) {
        // Text longer than Size() is cut. For example, with Size() 20, 25 characters become 20.
        // Store also goes through here, so variant strings are cut the same way.
        out.SetText(std::string(text.substr(0, static_cast<size_t>(field.Size()))));
    }
    static void Store(const TVariant& value, const TField& field, TStoredValue& out) {
        Parse(value.AsString(), field, out);
    }
    static std::string Format(const void* stored) { return Text(stored); }
    // Stored text is already 8-bit, so the scratch string is not needed.
    static std::string_view OrderText(const void* stored, std::string&) { return Text(stored); }
};

// ---------------------------------------------------------------------------
// ftWideString: UTF-16 text of any length, ordered as its 8-bit form.

struct WideValues {
    static const std::u16string& Wide(const void* stored) {
        return *static_cast<const std::u16string*>(stored);
    }
    static TVariant Load(const void* stored) { return TVariant(Wide(stored)); }
    static void Store(const TVariant& value, const TField&, TStoredValue& out) {
        out.SetWide(value.AsWideString());
    }
    static std::string Format(const void* stored) { return platform::Utf16ToCp1250(Wide(stored)); }
    static void Parse(std::string_view text, const TField&, TStoredValue& out) {
        out.SetWide(platform::Cp1250ToUtf16(text));
    }
    static std::string_view OrderText(const void* stored, std::string& scratch) {
        // The scratch string owns the converted text, so the returned view stays valid only while
        // scratch lives.
        scratch = platform::Utf16ToCp1250(Wide(stored));
        return scratch;
    }
};

// ---------------------------------------------------------------------------
// Blob types: bytes of any length, never ordered.

struct BlobValues {
    static const std::string& Bytes(const void* stored) {
        return *static_cast<const std::string*>(stored);
    }
    static TVariant Load(const void* stored) { return TVariant(Bytes(stored)); }
    static void Store(const TVariant& value, const TField&, TStoredValue& out) {
        out.SetBlob(value.AsString());
    }
    static std::string Format(const void* stored) { return Bytes(stored); }
    static void Parse(std::string_view text, const TField&, TStoredValue& out) {
        out.SetBlob(std::string(text));
    }
};

// ---------------------------------------------------------------------------
// Operations of each family.

template <typename Values>
constexpr TValueOps RankedOps(bool (*first)(const void*) = nullptr) {
    // first is an optional predicate for values that rank before all others, whatever their rank.
    // The text order function is left null.
    return {&Values::Load, &Values::Store, &Values::Format, &Values::Parse,
            TValueOrder{TOrderKind::kRank, &Values::Rank, first, nullptr}};
}

template <typename Values>
constexpr TValueOps CollatedOps() {
    // Collated families supply only the text function, and ranking is left null.
    return {&Values::Load, &Values::Store, &Values::Format, &Values::Parse,
            TValueOrder{TOrderKind::kText, nullptr, nullptr, &Values::OrderText}};
}

template <DatePart Part>
constexpr TValueOps DateOps() {
    return RankedOps<DateValues<Part>>(&DateValues<Part>::Zero);
}

constexpr TValueOps kTextOps = CollatedOps<TextValues>();
constexpr TValueOps kWideOps = CollatedOps<WideValues>();
// Blobs get a default order, with no rank or text function.
constexpr TValueOps kBlobOps = {&BlobValues::Load, &BlobValues::Store, &BlobValues::Format,
                                &BlobValues::Parse, TValueOrder{}};
constexpr TValueOps kSmallintOps = RankedOps<IntegerValues<int16_t>>();
constexpr TValueOps kWordOps = RankedOps<IntegerValues<uint16_t>>();
constexpr TValueOps kIntegerOps = RankedOps<IntegerValues<int32_t>>();
constexpr TValueOps kLargeintOps = RankedOps<IntegerValues<int64_t>>();
constexpr TValueOps kBooleanOps = RankedOps<BooleanValues>();
constexpr TValueOps kDoubleOps = RankedOps<DoubleValues>();
constexpr TValueOps kBcdOps = RankedOps<BcdValues>();
constexpr TValueOps kDateOps = DateOps<DatePart::kDate>();
constexpr TValueOps kTimeOps = DateOps<DatePart::kTime>();
constexpr TValueOps kDateTimeOps = DateOps<DatePart::kDateTime>();

using Kind = TValueKind;
using Value = TVariant::Type;

// The stored types, in stored-data code order (a new type takes the next
// code). Data size: bytes of the stored value (ftString: Size() more).
// Default: Size() of a field created without one. Auto: values number
// themselves.
// clang-format off
constexpr TFieldTypeInfo kFieldTypes[] = {
    // type         kind          data size  default  code  auto   reads as            operations
    {ftString,      Kind::kText,  1,         20,      1,    false, Value::kString,     &kTextOps},
    {ftSmallint,    Kind::kFixed, 2,         0,       2,    false, Value::kInteger,    &kSmallintOps},
    {ftInteger,     Kind::kFixed, 4,         0,       3,    false, Value::kInteger,    &kIntegerOps},
    {ftWord,        Kind::kFixed, 2,         0,       4,    false, Value::kInteger,    &kWordOps},
    {ftBoolean,     Kind::kFixed, 2,         0,       5,    false, Value::kBoolean,    &kBooleanOps},
    {ftFloat,       Kind::kFixed, 8,         0,       6,    false, Value::kDouble,     &kDoubleOps},
    {ftCurrency,    Kind::kFixed, 8,         0,       7,    false, Value::kDouble,     &kDoubleOps},
    {ftBCD,         Kind::kFixed, kBcdSize,  4,       8,    false, Value::kCurrency,   &kBcdOps},
    {ftDate,        Kind::kFixed, 4,         0,       9,    false, Value::kDateTime,   &kDateOps},
    {ftTime,        Kind::kFixed, 4,         0,       10,   false, Value::kDateTime,   &kTimeOps},
    {ftDateTime,    Kind::kFixed, 8,         0,       11,   false, Value::kDateTime,   &kDateTimeOps},
    {ftAutoInc,     Kind::kFixed, 4,         0,       12,   true,  Value::kInteger,    &kIntegerOps},
    {ftBlob,        Kind::kBlob,  0,         0,       13,   false, Value::kString,     &kBlobOps},
    {ftMemo,        Kind::kBlob,  0,         0,       14,   false, Value::kString,     &kBlobOps},
    {ftGraphic,     Kind::kBlob,  0,         0,       15,   false, Value::kString,     &kBlobOps},
    {ftFmtMemo,     Kind::kBlob,  0,         0,       16,   false, Value::kString,     &kBlobOps},
    {ftParadoxOle,  Kind::kBlob,  0,         0,       17,   false, Value::kString,     &kBlobOps},
    {ftDBaseOle,    Kind::kBlob,  0,         0,       18,   false, Value::kString,     &kBlobOps},
    {ftTypedBinary, Kind::kBlob,  0,         0,       19,   false, Value::kString,     &kBlobOps},
    {ftWideString,  Kind::kWide,  4,         0,       20,   false, Value::kWideString, &kWideOps},
    {ftLargeint,    Kind::kFixed, 8,         0,       21,   false, Value::kInt64,      &kLargeintOps},
};
// clang-format on
constexpr int kStoredTypeCount = static_cast<int>(std::size(kFieldTypes));

// Row of each TFieldType, -1 for a type without one.
constexpr std::array<int8_t, kFieldTypeCount> kRowOfType = [] {
    // Types that are absent from the table keep -1.
    std::array<int8_t, kFieldTypeCount> rows{};
    rows.fill(-1);
    for (int row = 0; row < kStoredTypeCount; ++row) {
        rows[static_cast<size_t>(kFieldTypes[row].type)] = static_cast<int8_t>(row);
    }
    return rows;
}();

// This runs at compile time through the static_assert below. A duplicate type makes its later row
// overwrite the earlier one in kRowOfType, so the earlier row is not counted and seen falls short.
constexpr bool RowsAreSound() {
    int seen = 0;
    for (int row = 0; row < kStoredTypeCount; ++row) {
        const TFieldTypeInfo& info = kFieldTypes[row];
        // One row per type, codes 1, 2, 3 in row order, fixed values that
        // fit a TStoredValue, blobs outside the record block.
        seen += kRowOfType[static_cast<size_t>(info.type)] == row ? 1 : 0;
        // Each stored code must equal row + 1, which FieldTypeOfStoredCode relies on. A size of 0
        // is allowed exactly for blob kinds, and every fixed size must fit kMaxFixedSize.
        if (info.storedCode != row + 1 || info.dataSize > kMaxFixedSize ||
            (info.kind == Kind::kBlob) != (info.dataSize == 0)) {
            return false;
        }
    }
    return seen == kStoredTypeCount;
}
static_assert(RowsAreSound(), "every stored type has one row, in stored-data code order");

// The names are indexed by TFieldType value, so their order must follow the enum.
const char* const kTypeNames[] = {
    "ftUnknown",    "ftString",     "ftSmallint", "ftInteger",     "ftWord",      "ftBoolean",
    "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",        "ftTime",      "ftDateTime",
    "ftBytes",      "ftVarBytes",   "ftAutoInc",  "ftBlob",        "ftMemo",      "ftGraphic",
    "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor",    "ftFixedChar",
    "ftWideString", "ftLargeint",   "ftADT",      "ftArray",       "ftReference", "ftDataSet",
    "ftOraBlob",    "ftOraClob",    "ftVariant",  "ftInterface",   "ftIDispatch", "ftGuid",
    "ftTimeStamp",  "ftFMTBcd"};
static_assert(std::size(kTypeNames) == kFieldTypeCount, "a name for every field type");

}  // namespace

// ---------------------------------------------------------------------------

const void* TStoredValue::Data() const {
    // The pointer forms match what GetFieldData returns: raw bytes, characters, a std::u16string
    // or a std::string, and nullptr when null.
    if (null_) {
        return nullptr;
    }
    switch (kind_) {
        case TValueKind::kFixed:
            return bytes_;
        case TValueKind::kText:
            return text_.c_str();
        case TValueKind::kWide:
            return &wide_;
        case TValueKind::kBlob:
            return &text_;
    }
    return nullptr;
}

// This marks the value as a non-null fixed value and returns the byte area for the caller to fill,
// up to kMaxFixedSize bytes.
unsigned char* TStoredValue::Fixed() {
    kind_ = TValueKind::kFixed;
    null_ = false;
    return bytes_;
}

void TStoredValue::SetText(std::string text) {
    kind_ = TValueKind::kText;
    null_ = false;
    text_ = std::move(text);
}

void TStoredValue::SetWide(std::u16string text) {
    kind_ = TValueKind::kWide;
    null_ = false;
    wide_ = std::move(text);
}

void TStoredValue::SetBlob(std::string bytes) {
    kind_ = TValueKind::kBlob;
    null_ = false;
    text_ = std::move(bytes);
}

// A null source keeps the kind but marks the value null. Text is copied up to its zero byte, and
// fixed data copies size bytes, which must not exceed kMaxFixedSize.
void TStoredValue::Assign(TValueKind kind, const void* data, int size) {
    if (data == nullptr) {
        kind_ = kind;
        null_ = true;
        return;
    }
    switch (kind) {
        case TValueKind::kFixed:
            std::memcpy(Fixed(), data, static_cast<size_t>(size));
            return;
        case TValueKind::kText:
            SetText(static_cast<const char*>(data));
            return;
        case TValueKind::kWide:
            SetWide(*static_cast<const std::u16string*>(data));
            return;
        case TValueKind::kBlob:
            SetBlob(*static_cast<const std::string*>(data));
            return;
    }
}

int TFieldTypeInfo::Compare(const void* a, const void* b, bool caseInsensitive) const {
    const TValueOrder& order = ops->order;
    switch (order.kind) {
        case TOrderKind::kRank: {
            // Values accepted by first, such as zero dates, rank before all others and are equal
            // to each other. For example, a zero date compared with any other date gives -1.
            if (order.first != nullptr) {
                const bool firstA = order.first(a);
                const bool firstB = order.first(b);
                if (firstA || firstB) {
                    return firstA && firstB ? 0 : (firstA ? -1 : 1);
                }
            }
            const uint64_t rankA = order.rank(a);
            const uint64_t rankB = order.rank(b);
            return Sign(rankA, rankB);
        }
        case TOrderKind::kText: {
            std::string scratchA;
            std::string scratchB;
            // Texts are compared with the user collator. The scratch strings keep converted wide
            // text alive during the call.
            return platform::TextCollator::User().Compare(order.text(a, scratchA),
                                                          order.text(b, scratchB), caseInsensitive);
        }
        case TOrderKind::kNone:
            // Unordered values, such as blobs, all compare equal.
            return 0;
    }
    return 0;
}

// Builds a byte key whose order matches Compare. A value accepted by first gets the single byte 0,
// other values get 1 and then eight rank bytes. For example, int32 -1 gives 7F FF FF FF FF FF FF
// FF. An unordered type gets an empty key.
void TFieldTypeInfo::SortKey(const void* value, bool caseInsensitive, std::string& key) const {
    const TValueOrder& order = ops->order;
    key.clear();
    switch (order.kind) {
        case TOrderKind::kRank:
            if (order.first != nullptr) {
                if (order.first(value)) {
                    key.push_back('\0');
                    return;
                }
                key.push_back('\1');
            }
            AppendOrdered(key, order.rank(value));
            return;
        case TOrderKind::kText: {
            std::string scratch;
            key =
                platform::TextCollator::User().SortKey(order.text(value, scratch), caseInsensitive);
            return;
        }
        case TOrderKind::kNone:
            return;
    }
}

const TFieldTypeInfo* FieldTypeOf(TFieldType type) {
    const auto index = static_cast<size_t>(type);
    // Types outside the enum range, or without a row (such as ftBytes), yield nullptr.
    if (index >= kRowOfType.size() || kRowOfType[index] < 0) {
        return nullptr;
    }
    return &kFieldTypes[kRowOfType[index]];
}

const TFieldTypeInfo* FieldTypeOfStoredCode(int code) {
    // The mapping relies on the static_assert that code equals row + 1. For example, code 20
    // yields the ftWideString row, and 0 or 22 yield nullptr.
    return code >= 1 && code <= kStoredTypeCount ? &kFieldTypes[code - 1] : nullptr;
}

std::span<const TFieldTypeInfo> FieldTypes() {
    return kFieldTypes;
}

}  // namespace memtable

const char* FieldTypeName(TFieldType type) {
    const auto index = static_cast<size_t>(type);
    // A value outside the name table reads as "ftUnknown".
    return index < std::size(memtable::kTypeNames) ? memtable::kTypeNames[index] : "ftUnknown";
}

int FieldDataSize(TFieldType type, int size) {
    const memtable::TFieldTypeInfo* info = memtable::FieldTypeOf(type);
    // Types without a row have size 0, as blobs do.
    return info != nullptr ? info->DataSize(size) : 0;
}

bool IsBlobType(TFieldType type) {
    const memtable::TFieldTypeInfo* info = memtable::FieldTypeOf(type);
    return info != nullptr && info->kind == memtable::TValueKind::kBlob;
}

}  // namespace spisotek
