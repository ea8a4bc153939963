// The tree copy of TdxDBTreePrintData: fields taken from the source, and the
// records copied in tree pre-order when the table opens.
#include "memtable/tree_print_data.h"

#include <vector>

#include "memtable/tree_copy.h"

namespace spisotek {

namespace {

// CopySource finds these added fields by name and fills them with the node's level, its position
// in the source walk, and whether it is shown with children.
constexpr const char* kLevelField = "dx$level";
constexpr const char* kRecNoField = "dx$recno";
constexpr const char* kHasChildrenField = "dx$haschildren";

}  // namespace

// Unregisters so the source no longer calls back into a destroyed object.
TdxDBTreePrintData::~TdxDBTreePrintData() {
    if (source_ != nullptr) {
        source_->RemoveListener(this);
    }
}

// Moves the listener registration from the old source to the new one, then rebuilds the fields for
// the new source.
void TdxDBTreePrintData::SetDataSource(TDataSet* source) {
    if (source == source_) {
        return;
    }
    if (source_ != nullptr) {
        source_->RemoveListener(this);
    }
    source_ = source;
    if (source_ != nullptr) {
        source_->AddListener(this);
    }
    ExamineSource();
}

void TdxDBTreePrintData::DataSetStateChanged(TDataSet& dataSet) {
    if (&dataSet == source_) {
        ExamineSource();
    }
}

// Only the pointer is cleared, with no RemoveListener call, because the source is already going
// away.
void TdxDBTreePrintData::DataSetDestroyed(TDataSet& dataSet) {
    if (&dataSet == source_) {
        source_ = nullptr;
    }
}

void TdxDBTreePrintData::SetKeyField(std::string name) {
    if (name == keyField_) {
        return;
    }
    keyField_ = std::move(name);
    ExamineSource();
}

void TdxDBTreePrintData::SetParentField(std::string name) {
    if (name == parentField_) {
        return;
    }
    parentField_ = std::move(name);
    ExamineSource();
}

// A negative count is stored as 0, meaning no cut. Reopening copies the records again with the new
// cut.
void TdxDBTreePrintData::SetLevelCount(int levelCount) {
    if (levelCount < 0) {
        levelCount = 0;
    }
    if (levelCount == levelCount_) {
        return;
    }
    levelCount_ = levelCount;
    ReopenIfActive();
}

// An empty string is stored as null, so the copy starts from every root instead of searching for
// an empty key.
void TdxDBTreePrintData::SetRootValue(const TVariant& value) {
    const bool emptyText = value.VarType() == TVariant::Type::kString && value.AsString().empty();
    rootValue_ = emptyText ? TVariant() : value;
    ReopenIfActive();
}

// Nothing reopens while settings load; Loaded calls ExamineSource afterwards.
void TdxDBTreePrintData::ReopenIfActive() {
    if (Active() && !LoadingSettings()) {
        Close();
        Open();
    }
}

void TdxDBTreePrintData::Loaded() {
    TdxMemData::Loaded();
    ExamineSource();
}

// examining_ stops a call made during the rebuild from starting another. It is reset on both paths
// so an exception does not leave it set.
void TdxDBTreePrintData::ExamineSource() {
    if (LoadingSettings() || examining_) {
        return;
    }
    examining_ = true;
    try {
        // The table is closed first in every case. Fields are rebuilt only when the source is
        // active and has both named fields; otherwise the old fields stay.
        if (Active()) {
            Close();
        }
        if (source_ != nullptr && source_->Active() && source_->FindField(keyField_) != nullptr &&
            source_->FindField(parentField_) != nullptr) {
            // Every field but RecId goes; the source's stored fields come in.
            while (FieldCount() > 1) {
                RemoveField(Field(FieldCount() - 1));
            }
            for (const TFieldDef& def : source_->FieldDefs()) {
                // Source fields of unsupported types are left out.
                if (IsSupportedType(def.dataType)) {
                    AddField(def.name, def.dataType, def.size).SetRequired(false);
                }
            }
            AddField(kLevelField, ftInteger);
            AddField(kRecNoField, ftInteger);
            AddField(kHasChildrenField, ftBoolean);
        }
    } catch (...) {
        examining_ = false;
        throw;
    }
    examining_ = false;
}

void TdxDBTreePrintData::DoAfterOpen() {
    // The copy runs after the base open, so records fill an open table.
    TdxMemData::DoAfterOpen();
    CopySource();
}

void TdxDBTreePrintData::CopySource() {
    // Reset first, so a skipped or failed copy leaves 0.
    maxLevel_ = 0;
    if (source_ == nullptr || !source_->Active()) {
        return;
    }
    TField* keyField = source_->FindField(keyField_);
    TField* parentField = source_->FindField(parentField_);
    if (keyField == nullptr || parentField == nullptr) {
        return;
    }
    TField* level = FindField(kLevelField);
    TField* recNo = FindField(kRecNoField);
    TField* hasChildren = FindField(kHasChildrenField);

    // The table's fields, other than the three added, that the source has.
    struct Copied {
        TField* target;
        TField* source;
    };
    std::vector<Copied> copied;
    // Field 0 is skipped. Fields are matched by name, and table fields the source lacks stay
    // empty.
    for (int i = 1; i < FieldCount(); ++i) {
        TField& field = Field(i);
        if (&field == level || &field == recNo || &field == hasChildren) {
            continue;
        }
        if (TField* sourceField = source_->FindField(field.FieldName())) {
            copied.push_back({&field, sourceField});
        }
    }

    memtable::TTreeCopyOptions options;
    options.levelCount = levelCount_;
    // Converted to the key field's type so the root search compares like kinds.
    options.rootValue = memtable::ConvertRootValue(rootValue_, keyField->DataType());

    DisableControls();
    source_->DisableControls();
    // restore puts the source back on this record and re-enables controls, on success and on
    // failure alike.
    const int sourceRecNo = source_->RecNo();
    auto restore = [&]() {
        source_->SetRecNo(sourceRecNo);
        source_->EnableControls();
        EnableControls();
    };
    try {
        // One pass over the source: keys, parents and the values to copy.
        std::vector<memtable::TTreeSourceRecord> records;
        std::vector<std::vector<TVariant>> values;
        // Everything is buffered in one pass because tree order differs from source order.
        for (source_->First(); !source_->Eof(); source_->Next()) {
            records.push_back({keyField->Value(), parentField->Value()});
            std::vector<TVariant>& row = values.emplace_back();
            row.reserve(copied.size());
            for (const Copied& field : copied) {
                row.push_back(field.source->Value());
            }
        }
        const memtable::TTreeCopyResult tree = memtable::BuildTreeCopy(records, options);
        for (const memtable::TTreeCopyNode& node : tree.nodes) {
            Append();
            const auto& row = values[static_cast<size_t>(node.sourcePosition)];
            for (size_t i = 0; i < copied.size(); ++i) {
                copied[i].target->SetValue(row[i]);
            }
            if (level != nullptr) {
                level->SetAsInteger(node.level);
            }
            if (recNo != nullptr) {
                // Holds the zero-based position in the source walk, not the source's RecNo.
                recNo->SetAsInteger(node.sourcePosition);
            }
            if (hasChildren != nullptr) {
                hasChildren->SetAsBoolean(node.hasChildren);
            }
            Post();
        }
        maxLevel_ = tree.deepestLevel;
    } catch (...) {
        // Drops a half-filled appended record so the table returns to browse before rethrowing.
        if (State() == dsInsert) {
            Cancel();
        }
        restore();
        throw;
    }
    restore();
    First();
}

}  // namespace spisotek
