/*
 * Implements TVariant's conversions. AsString renders each kind through the formatters of
 * value_text, and the numeric, logical and date targets go through Convert, which sends text to a
 * parser, refuses arrays and converts the rest through Number. AsInt64, AsBoolean and AsCurrency
 * first take their own kinds directly, so large int64 and currency values skip the lossy trip
 * through double. A kind that cannot convert raises EVariantError through CannotConvert; text that
 * fails to parse raises EConvertError through Parsed, except in AsBoolean, which refuses such text
 * with EVariantError.
 */
#include "memtable/variant.h"

#include <cmath>
#include <limits>

#include "memtable/db_error.h"
#include "memtable/value_text.h"
#include "platform/ascii.h"
#include "platform/cp1250.h"

namespace spisotek {
namespace {

// Type names as they appear in conversion errors; wide text is reported as OleStr and a date-time
// as Date.
const char* TypeName(TVariant::Type type) {
    switch (type) {
        case TVariant::Type::kNull:
            return "Null";
        case TVariant::Type::kString:
            return "String";
        case TVariant::Type::kWideString:
            return "OleStr";
        case TVariant::Type::kInteger:
            return "Integer";
        case TVariant::Type::kInt64:
            return "Int64";
        case TVariant::Type::kBoolean:
            return "Boolean";
        case TVariant::Type::kDouble:
            return "Double";
        case TVariant::Type::kCurrency:
            return "Currency";
        case TVariant::Type::kDateTime:
            return "Date";
        case TVariant::Type::kArray:
            return "Array";
    }
    return "Unknown";
}

[[noreturn]] void CannotConvert(TVariant::Type from, const char* to) {
    throw EVariantError(std::string("Could not convert variant of type (") + TypeName(from) +
                        ") into type (" + to + ")");
}

// Rounds with the current rounding mode, by default to nearest with ties to even. The upper bound
// is 2^63 as a double and exclusive, the lower bound -2^63 inclusive, so every accepted value fits
// int64 and NaN is refused.
int64_t RoundToInt64(double value, TVariant::Type from, const char* to) {
    const double rounded = std::nearbyint(value);
    if (!(rounded >= -9.2233720368547758e18 && rounded < 9.2233720368547758e18)) {
        CannotConvert(from, to);
    }
    return static_cast<int64_t>(rounded);
}

}  // namespace

TVariant TVariant::Array(std::vector<TVariant> items) {
    TVariant result;
    // No constructor takes a vector, so the items are assigned to the variant directly.
    result.value_ = std::move(items);
    return result;
}

int TVariant::ArrayLength() const {
    if (!IsArray()) {
        return 0;
    }
    return static_cast<int>(std::get<std::vector<TVariant>>(value_).size());
}

const TVariant& TVariant::operator[](int index) const {
    // The array check comes first, so indexing a non-array raises the same error as an index out
    // of range.
    if (!IsArray() || index < 0 || index >= ArrayLength()) {
        throw EVariantError("Variant or safe array index out of bounds");
    }
    return std::get<std::vector<TVariant>>(value_)[static_cast<size_t>(index)];
}

std::string TVariant::AsString() const {
    switch (VarType()) {
        case Type::kNull:
            return {};
        case Type::kString:
            return std::get<std::string>(value_);
        case Type::kWideString:
            // Characters with no Windows-1250 byte become '?', so this conversion can lose text.
            return platform::Utf16ToCp1250(std::get<std::u16string>(value_));
        case Type::kInteger:
            return std::to_string(std::get<int32_t>(value_));
        case Type::kInt64:
            return std::to_string(std::get<int64_t>(value_));
        case Type::kBoolean:
            // True and False are spellings AsBoolean reads back, case-insensitively.
            return std::get<bool>(value_) ? "True" : "False";
        case Type::kDouble:
            return memtable::FormatFloat(std::get<double>(value_));
        case Type::kCurrency:
            return memtable::FormatCurrency(std::get<Currency>(value_).scaled);
        case Type::kDateTime:
            return memtable::FormatDateTime(std::get<DateTime>(value_).value);
        case Type::kArray:
            break;
    }
    CannotConvert(VarType(), "String");
}

std::u16string TVariant::AsWideString() const {
    if (VarType() == Type::kWideString) {
        return std::get<std::u16string>(value_);
    }
    return platform::Cp1250ToUtf16(AsString());
}

// The conversion grid. Every conversion to a number, a logical value or a
// date takes one of three roads: text goes through the target's parser, an
// array converts to nothing, and every other value through its double (a
// conversion may first take the values of its own kind exactly).

double TVariant::Number() const {
    // true becomes -1, not 1, and currency is divided back from its scale of 10000.
    switch (VarType()) {
        case Type::kNull:
            return 0;
        case Type::kInteger:
            return std::get<int32_t>(value_);
        case Type::kInt64:
            return static_cast<double>(std::get<int64_t>(value_));
        case Type::kBoolean:
            return std::get<bool>(value_) ? -1 : 0;
        case Type::kDouble:
            return std::get<double>(value_);
        case Type::kCurrency:
            return static_cast<double>(std::get<Currency>(value_).scaled) / 10000.0;
        case Type::kDateTime:
            return std::get<DateTime>(value_).value;
        case Type::kString:
        case Type::kWideString:
        case Type::kArray:
            break;
    }
    CannotConvert(VarType(), "Double");
}

template <typename T, typename FromText, typename FromNumber>
T TVariant::Convert(const char* target, FromText fromText, FromNumber fromNumber) const {
    switch (VarType()) {
        case Type::kString:
        case Type::kWideString:
            return fromText(AsString());
        case Type::kArray:
            // CannotConvert never returns, so this case does not run on into the numeric ones.
            CannotConvert(VarType(), target);
        case Type::kNull:
        case Type::kInteger:
        case Type::kInt64:
        case Type::kBoolean:
        case Type::kDouble:
        case Type::kCurrency:
        case Type::kDateTime:
            break;
    }
    // Null reaches this point too and converts as Number's 0.
    return fromNumber(Number());
}

namespace {

// Text through a parser of value_text.h, or the conversion error naming what
// the text should have been ("integer value").
template <typename Parse>
auto Parsed(const std::string& text, Parse parse, const char* what) {
    // An empty optional from the parser means refused text; the message quotes the text as
    // AsString produced it.
    if (const auto value = parse(text)) {
        return *value;
    }
    throw EConvertError("'" + text + "' is not a valid " + what);
}

}  // namespace

double TVariant::AsDouble() const {
    return Convert<double>(
        "Double",
        [](const std::string& text) {
            return Parsed(text, memtable::ParseFloat, "floating point value");
        },
        [](double number) { return number; });
}

int64_t TVariant::AsInt64() const {
    // Integer kinds return exactly; through Number an int64 above 2^53 would lose its low digits.
    if (VarType() == Type::kInteger) {
        return std::get<int32_t>(value_);
    }
    if (VarType() == Type::kInt64) {
        return std::get<int64_t>(value_);
    }
    return Convert<int64_t>(
        "Int64",
        [](const std::string& text) {
            return Parsed(text, memtable::ParseInteger, "integer value");
        },
        [this](double number) { return RoundToInt64(number, VarType(), "Int64"); });
}

int32_t TVariant::AsInteger() const {
    const int64_t value = AsInt64();
    if (value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        // Out-of-range text is reported as a parse failure, like text that is no number; other
        // kinds get the variant conversion error.
        if (VarType() == Type::kString || VarType() == Type::kWideString) {
            throw EConvertError("'" + AsString() + "' is not a valid integer value");
        }
        CannotConvert(VarType(), "Integer");
    }
    return static_cast<int32_t>(value);
}

bool TVariant::AsBoolean() const {
    if (VarType() == Type::kBoolean) {
        return std::get<bool>(value_);
    }
    return Convert<bool>(
        "Boolean",
        [this](const std::string& text) {
            // Case-insensitive True or False first, then any numeric text, with nonzero meaning
            // true: 1,5 reads as 1.5 and gives true.
            const std::string upper = platform::ToUpperAscii(text);
            if (upper == "TRUE" || upper == "FALSE") {
                return upper == "TRUE";
            }
            if (const auto number = memtable::ParseFloat(upper)) {
                return *number != 0;
            }
            CannotConvert(VarType(), "Boolean");
        },
        [](double number) { return number != 0; });
}

int64_t TVariant::AsCurrency() const {
    if (VarType() == Type::kCurrency) {
        return std::get<Currency>(value_).scaled;
    }
    if (VarType() == Type::kInteger || VarType() == Type::kInt64) {
        // Integers scale by 10000 exactly; the bound keeps the product inside int64, so
        // 922337203685478 and above fail.
        const int64_t value = AsInt64();
        if (value > std::numeric_limits<int64_t>::max() / 10000 ||
            value < std::numeric_limits<int64_t>::min() / 10000) {
            CannotConvert(VarType(), "Currency");
        }
        return value * 10000;
    }
    return Convert<int64_t>(
        "Currency",
        [](const std::string& text) {
            // Text takes '.' or ',' as the separator and keeps at most four decimals, cut rather
            // than rounded: 1,23456 gives 12345.
            return Parsed(text, memtable::ParseCurrency, "floating point value");
        },
        [this](double number) {
            // Other kinds go through their double, so a boolean or a date-time converts as its
            // number: true gives -10000.
            if (const auto value = memtable::DoubleToCurrency(number)) {
                return *value;
            }
            CannotConvert(VarType(), "Currency");
        });
}

double TVariant::AsDateTime() const {
    return Convert<double>(
        "Date",
        [](const std::string& text) {
            // Numbers pass unchanged as day counts, so the integer 2 gives the date-time 2.0.
            return Parsed(text, memtable::ParseDateTime, "date and time");
        },
        [](double number) { return number; });
}

}  // namespace spisotek
