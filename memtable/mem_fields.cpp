/*
 * Builds the layout of a record block one field at a time, so fields must be added in field order.
 * Each Add puts a null flag byte at the running record size, then the value slot, and grows the
 * record size by both. Text and wide descriptors also get their position in the text or wide list.
 * Auto-increment descriptors, those named RECID in any case or whose type has autoIncrement, go on
 * the auto-increment list.
 */
#include "memtable/mem_fields.h"

#include <stdexcept>

#include "platform/ascii.h"

namespace spisotek {

using memtable::TValueKind;

int TdxMemFields::Add(TField& field) {
    TdxMemField desc;
    desc.field = &field;
    desc.dataType = field.DataType();
    desc.type = field.TypeInfo();
    desc.kind = desc.type->kind;
    desc.dataSize = field.DataSize();
    desc.offset = recordSize_;
    desc.valueOffset = recordSize_ + 1;
    // The index is taken before the push, so it equals the descriptor's position in items_.
    desc.index = Count();
    desc.isRecId = platform::ToUpperAscii(field.FieldName()) == "RECID";
    desc.isAutoInc = desc.isRecId || desc.type->autoIncrement;
    switch (desc.kind) {
        case TValueKind::kFixed:
            desc.slotSize = desc.dataSize;
            break;
        case TValueKind::kText:
            // Where the text lies and its length.
            desc.slotSize = static_cast<int>(sizeof(const char*) + sizeof(uint32_t));
            desc.textIndex = static_cast<int>(textFields_.size());
            textFields_.push_back(desc.index);
            break;
        case TValueKind::kWide:
            // The handle of the string.
            desc.slotSize = static_cast<int>(sizeof(uint32_t));
            desc.wideIndex = static_cast<int>(wideFields_.size());
            wideFields_.push_back(desc.index);
            break;
        case TValueKind::kBlob:
            // Throws before any list or the record size changes, so a rejected blob leaves the
            // layout as it was.
            throw std::logic_error("a blob field has no storage descriptor");
    }
    if (desc.isAutoInc) {
        autoIncFields_.push_back(desc.index);
    }
    // A 4-byte fixed field added first gets offset 0 and valueOffset 1, and the record size
    // becomes 5. The next field then starts at offset 5.
    recordSize_ += desc.slotSize + 1;
    items_.push_back(desc);
    return desc.index;
}

}  // namespace spisotek
