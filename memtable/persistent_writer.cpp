/*
 * Builds stored table data in memory. AddField appends a description (stored size, type code, name
 * length, name) and a column holding the field's kind and size. Each value call then takes the
 * next column through NextColumn and checks the value against it, so values follow description
 * order record by record. Data joins the optional "Ver" signature and version, the field count,
 * the descriptions and the records. FromTable fills a writer from a table.
 */
#include "memtable/persistent_writer.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "memtable/mem_data.h"
#include "memtable/persistent.h"

namespace spisotek::memtable {

namespace {

// Appends the given count of low-order bytes of value, least significant first: value 0x0A0B0C0D
// with a count of 4 gives 0D 0C 0B 0A.
void PutLe(std::string& out, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

TPersistentWriter::TPersistentWriter(bool withSignature, double version)
    : signed_(withSignature), version_(version) {}

void TPersistentWriter::AddField(std::string_view name, TFieldType type, int size) {
    const int code = PersistentCodeOf(type);
    if (code == 0) {
        throw std::logic_error("type not storable");
    }
    if (name.size() > 255) {
        throw std::logic_error("field name too long");
    }
    if (!records_.empty() || next_ != 0) {
        throw std::logic_error("fields after records");
    }
    const TFieldTypeInfo& info = *FieldTypeOf(type);
    const int32_t stored = info.DataSize(size);
    PutLe(descriptions_, static_cast<uint32_t>(stored), 4);
    PutLe(descriptions_, static_cast<uint16_t>(code), 2);
    PutLe(descriptions_, static_cast<uint16_t>(name.size()), 2);
    descriptions_.append(name);
    columns_.push_back(Column{info.kind, stored});
    ++fieldCount_;
}

// With three columns, next_ runs 0, 1, 2, 0, so next_ being 0 marks a record boundary. The
// returned reference stays valid because columns_ cannot grow once values have been added.
const TPersistentWriter::Column& TPersistentWriter::NextColumn() {
    if (columns_.empty()) {
        throw std::logic_error("no fields");
    }
    const Column& column = columns_[next_];
    next_ = (next_ + 1) % columns_.size();
    return column;
}

void TPersistentWriter::PutInt32(int32_t value) {
    PutLe(records_, static_cast<uint32_t>(value), 4);
}

// Non-fixed kinds store a length of 0 as null. A null fixed value needs flag byte 0 followed by
// column.size zero bytes so the record keeps its width, and unsigned data, which has no flag byte,
// cannot express it.
void TPersistentWriter::AddNull() {
    const Column& column = NextColumn();
    if (column.kind != TValueKind::kFixed) {
        PutInt32(0);
        return;
    }
    if (!signed_) {
        throw std::logic_error("unsigned data cannot hold a null fixed-size value");
    }
    records_.push_back('\0');
    records_.append(static_cast<size_t>(column.size), '\0');
}

void TPersistentWriter::AddText(std::string_view text) {
    const Column& column = NextColumn();
    if (column.kind != TValueKind::kText) {
        throw std::logic_error("not a text field");
    }
    // The length counts the terminating zero: "ab" is stored as 3, then a, b and 0.
    PutInt32(static_cast<int32_t>(text.size() + 1));
    records_.append(text);
    records_.push_back('\0');
}

void TPersistentWriter::AddWideText(std::u16string_view text) {
    const Column& column = NextColumn();
    if (column.kind != TValueKind::kWide) {
        throw std::logic_error("not a wide text field");
    }
    // n counts the terminating zero, so even an empty text is stored as a
    // value (n = 1 would read back as null).
    const size_t n = text.size() + 1;
    PutInt32(static_cast<int32_t>(n));
    // A byte 1 comes before the code units, each unit is written as 2 little-endian bytes, and a
    // zero unit ends them.
    records_.push_back('\1');
    for (char16_t unit : text) {
        PutLe(records_, unit, 2);
    }
    PutLe(records_, 0, 2);
}

void TPersistentWriter::AddBlob(std::string_view bytes) {
    const Column& column = NextColumn();
    if (column.kind != TValueKind::kBlob) {
        throw std::logic_error("not a blob field");
    }
    PutInt32(static_cast<int32_t>(bytes.size()));
    records_.append(bytes);
}

void TPersistentWriter::AddFixed(const void* bytes, size_t size) {
    const Column& column = NextColumn();
    if (column.kind != TValueKind::kFixed || size != static_cast<size_t>(column.size)) {
        throw std::logic_error("not a fixed-size value of this field");
    }
    if (signed_) {
        records_.push_back('\1');
    }
    records_.append(static_cast<const char*>(bytes), size);
}

void TPersistentWriter::AddInteger(int64_t value) {
    // The current column is read without advancing, because AddFixed advances it. The value is cut
    // to the column's size, so 300 in a 4-byte column is written as 2C 01 00 00.
    const Column& column = columns_.empty() ? throw std::logic_error("no fields") : columns_[next_];
    unsigned char bytes[8];
    for (size_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
    }
    AddFixed(bytes, static_cast<size_t>(column.size) <= 8 ? static_cast<size_t>(column.size) : 8);
}

void TPersistentWriter::AddDouble(double value) {
    unsigned char bytes[8];
    // The double's bytes are copied as they lie in memory, so the column must be 8 bytes wide or
    // AddFixed throws.
    std::memcpy(bytes, &value, 8);
    AddFixed(bytes, 8);
}

void TPersistentWriter::AddBoolean(bool value) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(value ? 1 : 0), 0};
    AddFixed(bytes, 2);
}

// nullptr stands for null. Otherwise data must be a zero-terminated char array, a std::u16string,
// a std::string, or size bytes, as the kind implies.
void TPersistentWriter::AddStored(TValueKind kind, const void* data, int size) {
    if (data == nullptr) {
        AddNull();
        return;
    }
    switch (kind) {
        case TValueKind::kFixed:
            AddFixed(data, static_cast<size_t>(size));
            return;
        case TValueKind::kText:
            AddText(static_cast<const char*>(data));
            return;
        case TValueKind::kWide:
            AddWideText(*static_cast<const std::u16string*>(data));
            return;
        case TValueKind::kBlob:
            AddBlob(*static_cast<const std::string*>(data));
            return;
    }
}

std::string TPersistentWriter::Data() const {
    // Data is refused in the middle of a record. The version is written as the raw bits of the
    // double, in 8 little-endian bytes.
    if (next_ != 0) {
        throw std::logic_error("incomplete record");
    }
    std::string out;
    if (signed_) {
        out.append("Ver");
        uint64_t raw = 0;
        std::memcpy(&raw, &version_, 8);
        PutLe(out, raw, 8);
    }
    PutLe(out, static_cast<uint32_t>(fieldCount_), 4);
    out.append(descriptions_);
    out.append(records_);
    return out;
}

std::string TPersistentWriter::FromTable(TdxMemData& table) {
    TPersistentWriter writer;
    std::vector<TField*> fields;
    for (int i = 0; i < table.FieldCount(); ++i) {
        TField& field = table.Field(i);
        const bool stored = i == 0 || field.FieldKind() == fkData;
        if (stored && PersistentCodeOf(field.DataType()) != 0) {
            writer.AddField(field.FieldName(), field.DataType(), field.Size());
            fields.push_back(&field);
        }
    }
    // An inactive table, or one with no storable field, gives only the header. Otherwise the
    // cursor is walked from First and left at Eof.
    if (!table.Active() || fields.empty()) {
        return writer.Data();
    }
    table.First();
    while (!table.Eof()) {
        for (TField* field : fields) {
            writer.AddStored(field->TypeInfo()->kind, table.GetFieldData(*field),
                             field->DataSize());
        }
        table.Next();
    }
    return writer.Data();
}

}  // namespace spisotek::memtable
