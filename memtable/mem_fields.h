// The storage descriptors of an open memory table: how its record blocks are
// laid out.
//
// One TdxMemField per non-blob field, in field order: at its offset one null
// flag byte (1 = the field has a value), then its value slot. A slot holds a
// fixed-size value itself; for text it holds where the text lies and its
// length, for wide text a handle of the string the record store holds (see
// TdxRecordStore). Blob values live beside the block and get no descriptor.
// Built once when the table opens and dropped when it closes; only the
// highest auto-increment values change in between.
#pragma once

#include <cstdint>
#include <vector>

#include "memtable/field.h"

namespace spisotek {

// Storage descriptor of one non-blob field of the open table.
struct TdxMemField {
    TField* field = nullptr;
    TFieldType dataType = ftUnknown;
    const memtable::TFieldTypeInfo* type = nullptr;  // the row of dataType
    memtable::TValueKind kind = memtable::TValueKind::kFixed;
    int dataSize = 0;     // bytes of the field's stored value (ftString: size + 1)
    int slotSize = 0;     // bytes the value takes in a record block
    int offset = 0;       // null flag
    int valueOffset = 0;  // offset + 1
    int32_t maxIncValue = 0;
    int index = 0;
    bool isRecId = false;
    bool isAutoInc = false;
    int wideIndex = -1;  // position among the wide-text descriptors
    int textIndex = -1;  // position among the text descriptors

    bool IsText() const { return kind == memtable::TValueKind::kText; }
    bool IsWide() const { return kind == memtable::TValueKind::kWide; }
};

// The descriptor list.
class TdxMemFields {
  public:
    // Appends the descriptor of a field of a stored, non-blob type; returns
    // its index.
    int Add(TField& field);
    // A calculated field, blob or not, in field order.
    void AddCalculated(TField& field) { calcFields_.push_back(&field); }

    int Count() const { return static_cast<int>(items_.size()); }
    const TdxMemField& Item(int index) const { return items_[static_cast<size_t>(index)]; }
    TdxMemField& Item(int index) { return items_[static_cast<size_t>(index)]; }
    const std::vector<TdxMemField>& Items() const { return items_; }
    // Descriptor indexes of the auto-increment, wide-text and text fields.
    const std::vector<int>& AutoIncFields() const { return autoIncFields_; }
    const std::vector<int>& WideFields() const { return wideFields_; }
    const std::vector<int>& TextFields() const { return textFields_; }
    const std::vector<TField*>& CalcFields() const { return calcFields_; }
    // Bytes of a record block.
    int RecordSize() const { return recordSize_; }

  private:
    std::vector<TdxMemField> items_;
    std::vector<int> autoIncFields_;
    std::vector<int> wideFields_;
    std::vector<int> textFields_;
    std::vector<TField*> calcFields_;
    int recordSize_ = 0;
};

}  // namespace spisotek
