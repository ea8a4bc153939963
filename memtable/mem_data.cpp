// The memory table's life: construction, open and close, the events it keeps
// quiet while it loads or recomputes, and value comparison.
#include "memtable/mem_data.h"

#include "memtable/mem_index.h"
#include "memtable/persistent.h"

namespace spisotek {

// Builds and tears down the open table's storage and passes on its events. The constructor adds
// the hidden RecId field and creates the index and persistence helpers. InternalOpen checks that
// every field type has a row, binds each field to a descriptor or a blob slot, sizes both record
// buffers, creates the store, then sorts and filters. InternalClose drops all of that and unbinds
// the fields. The Do* overrides skip the dataset's own events while internalMode_ is on, and both
// value orders defer to the type's row.
bool TdxMemData::IsSupportedType(TFieldType type) {
    return memtable::FieldTypeOf(type) != nullptr;
}

TdxMemData::TdxMemData(std::string name) : TDataSet(std::move(name)) {
    // RecId is added before any other field, so RecIdField's Field(0) finds it. Example: table
    // "Orders" names it "OrdersRecId".
    TField& recId = AddField("RecId", ftInteger, 0, fkCalculated);
    recId.SetVisible(false);
    recId.SetName(Name() + "RecId");
    indexes_ = std::make_unique<TdxMemIndexes>(*this);
    persistent_ = std::make_unique<TdxMemPersistent>(*this);
}

TdxMemData::~TdxMemData() = default;

const TdxMemField* TdxMemData::DescriptorOrNull(const TField& field) const {
    const int bind = FieldBinding(field);
    // This is null for a closed table, a blob field or a field with a negative binding.
    if (!memFields_ || field.IsBlob() || bind < 0) {
        return nullptr;
    }
    return &memFields_->Item(bind);
}

// ---------------------------------------------------------------------------
// Open and close

void TdxMemData::InternalOpen() {
    // Every type is checked before any state changes, so an unsupported type raises with the table
    // untouched.
    for (int i = 0; i < FieldCount(); ++i) {
        if (!IsSupportedType(Field(i).DataType())) {
            throw EDatabaseError("Unsupported field type: " + Field(i).FieldName());
        }
    }
    cursor_ = -1;
    auto memFields = std::make_unique<TdxMemFields>();
    blobFields_.clear();
    for (int i = 0; i < FieldCount(); ++i) {
        TField& field = Field(i);
        if (field.Calculated()) {
            memFields->AddCalculated(field);
        }
        if (field.IsBlob()) {
            // A blob binding indexes blobFields_, while other bindings index the descriptors. Both
            // count from 0, so IsBlob tells them apart.
            BindField(field, static_cast<int>(blobFields_.size()));
            blobFields_.push_back(&field);
        } else {
            BindField(field, memFields->Add(field));
        }
    }
    const auto recordSize = static_cast<size_t>(memFields->RecordSize());
    // Both buffers start zeroed, so every null flag reads as null.
    for (RecordBuffer* buffer : {&editBuffer_, &calcBuffer_}) {
        buffer->data.assign(recordSize, 0);
        buffer->textRefs.assign(memFields->TextFields().size(), std::string_view());
        buffer->texts.assign(memFields->TextFields().size(), std::string());
        buffer->wide.assign(memFields->WideFields().size(), std::u16string());
        buffer->blobs.assign(blobFields_.size(), std::string());
    }
    // The store is built from the descriptors before they move into memFields_. Moving the pointer
    // keeps the object, so the store's reference stays valid.
    store_ = std::make_unique<TdxRecordStore>(*memFields, static_cast<int>(blobFields_.size()));
    memFields_ = std::move(memFields);
    insertingNew_ = false;
    opened_ = true;
    filterList_.clear();
    filterPos_ = -1;
    filtering_ = false;
    indexes_->BindFields();
    // This comes last, because RebuildFilter does nothing until opened_ and store_ are set.
    SortAndFilter();
}

void TdxMemData::InternalClose() {
    // The store goes before the descriptors it refers to.
    store_.reset();
    memFields_.reset();
    blobFields_.clear();
    for (int i = 0; i < FieldCount(); ++i) {
        BindField(Field(i), -1);
    }
    cursor_ = -1;
    insertingNew_ = false;
    opened_ = false;
    sortField_ = nullptr;
    filterList_.clear();
    filterPos_ = -1;
    filtering_ = false;
    indexes_->MarkAllDirty();
}

// ---------------------------------------------------------------------------
// Events kept quiet while the table loads or recomputes

void TdxMemData::DoBeforeOpen() {
    if (!internalMode_) {
        TDataSet::DoBeforeOpen();
    }
}
void TdxMemData::DoAfterOpen() {
    // With poActive the data is loaded before the user's after-open event runs.
    if (persistent_->Option() == poActive) {
        persistent_->LoadData();
    }
    if (!internalMode_) {
        TDataSet::DoAfterOpen();
    }
}
void TdxMemData::DoBeforeClose() {
    if (!internalMode_) {
        TDataSet::DoBeforeClose();
    }
}
void TdxMemData::DoAfterClose() {
    if (!internalMode_) {
        TDataSet::DoAfterClose();
    }
}
void TdxMemData::DoBeforeInsert() {
    if (!internalMode_) {
        TDataSet::DoBeforeInsert();
    }
}
void TdxMemData::DoAfterInsert() {
    if (!internalMode_) {
        TDataSet::DoAfterInsert();
    }
}
void TdxMemData::DoBeforePost() {
    if (!internalMode_) {
        TDataSet::DoBeforePost();
    }
}
void TdxMemData::DoAfterPost() {
    if (!internalMode_) {
        TDataSet::DoAfterPost();
    }
}
void TdxMemData::DoAfterCancel() {
    if (!internalMode_) {
        TDataSet::DoAfterCancel();
    }
}
void TdxMemData::DoOnNewRecord() {
    if (!internalMode_) {
        TDataSet::DoOnNewRecord();
    }
}

// ---------------------------------------------------------------------------
// Value comparison: both from the type's one order, so that sorting and key
// location cannot disagree.

int TdxMemData::CompareValues(const void* a, const void* b, TFieldType type,
                              bool caseInsensitive) const {
    // An absent value orders before any present one, and two absent values are equal.
    if (a == nullptr || b == nullptr) {
        if (a == nullptr && b == nullptr) {
            return 0;
        }
        return a == nullptr ? -1 : 1;
    }
    const memtable::TFieldTypeInfo* info = memtable::FieldTypeOf(type);
    // A type without a row compares every pair as equal.
    return info != nullptr ? info->Compare(a, b, caseInsensitive) : 0;
}

bool TdxMemData::ValueSortKey(const void* value, TFieldType type, bool caseInsensitive,
                              std::string& key) {
    const memtable::TFieldTypeInfo* info = memtable::FieldTypeOf(type);
    // Types never ordered get an empty key and false.
    if (info == nullptr || info->ops->order.kind == memtable::TOrderKind::kNone) {
        key.clear();
        return false;
    }
    info->SortKey(value, caseInsensitive, key);
    return true;
}

}  // namespace spisotek
