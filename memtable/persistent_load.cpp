// Loading stored table data into its table.
#include <algorithm>
#include <cstring>

#include "memtable/mem_data.h"
#include "memtable/mem_index.h"
#include "memtable/persistent.h"

namespace spisotek {

namespace {

using memtable::TValueKind;

// Characters kept of a text value read for field; -1: all (or not text).
int TextSizeOf(const TField& field) {
    // Only text kinds give a limit: kText passes Size as it stands, while kWide turns a Size of 0
    // into -1, so a wide field declared without a size keeps all of its stored text.
    switch (field.TypeInfo()->kind) {
        case TValueKind::kText:
            return field.Size();
        case TValueKind::kWide:
            return field.Size() > 0 ? field.Size() : -1;
        case TValueKind::kFixed:
        case TValueKind::kBlob:
            return -1;
    }
    return -1;
}

// Stores a value read for field (not null) into the record being appended.
void SetStoredValue(TDataSet& table, TField& field, const memtable::TPersistentValue& value,
                    std::vector<unsigned char>& fixed) {
    // Text is passed as a zero-terminated pointer into value.bytes, and wide text and blobs as the
    // address of the string object. Fixed-size values go through the caller's scratch buffer,
    // which is resized to DataSize on each call.
    switch (field.TypeInfo()->kind) {
        case TValueKind::kText:
            table.SetFieldData(field, value.bytes.c_str());
            return;
        case TValueKind::kWide:
            table.SetFieldData(field, &value.wide);
            return;
        case TValueKind::kBlob:
            table.SetFieldData(field, &value.bytes);
            return;
        case TValueKind::kFixed:
            // A shorter stored value leaves zeros, never undefined bytes; a
            // longer one is cut.
            fixed.assign(static_cast<size_t>(field.DataSize()), 0);
            // With a DataSize of 8, 4 stored bytes fill bytes 0 to 3 and leave bytes 4 to 7 zero,
            // while 10 stored bytes lose their last 2.
            std::memcpy(fixed.data(), value.bytes.data(),
                        std::min(fixed.size(), value.bytes.size()));
            table.SetFieldData(field, fixed.data());
            return;
    }
}

}  // namespace

// loading_ makes a call made from within the owner's load return at once. It is cleared on the
// throwing path too, so a failed load does not block later ones.
void TdxMemPersistent::LoadData() {
    if (data_.empty() || loading_) {
        return;
    }
    loading_ = true;
    try {
        owner_->LoadPersistentData(data_);
    } catch (...) {
        loading_ = false;
        throw;
    }
    loading_ = false;
}

void TdxMemData::BeginLoading() {
    loadingSettings_ = true;
    indexes_->BeginLoading();
}

// Index loading ends before any stored data is loaded, and data is loaded only for an active table
// set to poLoad.
void TdxMemData::Loaded() {
    loadingSettings_ = false;
    indexes_->EndLoading();
    if (Active() && persistent_->Option() == poLoad) {
        persistent_->LoadData();
    }
}

// finish runs on success and on failure alike. It restores internalMode_, clears the numbering
// flag and renumbers ids, and for an active table it sorts, filters and moves to the first record,
// re-enabling controls even if that throws.
void TdxMemData::LoadPersistentData(std::string_view data) {
    DisableControls();
    const bool wasInternal = internalMode_;
    auto finish = [&]() {
        internalMode_ = wasInternal;
        numberingStoredNulls_ = false;
        // Record ids restart at 1 in store order.
        if (store_) {
            store_->RenumberIds();
        }
        try {
            if (Active()) {
                SortAndFilter();
                First();
            }
        } catch (...) {
            EnableControls();
            throw;
        }
        EnableControls();
    };
    try {
        Close();
        Open();
        const memtable::TPersistentHeader header = memtable::ReadPersistentHeader(data);

        // Description -> the field it fills; field -> its first description.
        std::vector<memtable::TPersistentTarget> targets(header.descriptions.size());
        std::vector<int> sourceOf(static_cast<size_t>(FieldCount()), -1);
        bool anyMatched = false;
        for (size_t i = 0; i < header.descriptions.size(); ++i) {
            TField* field = FindField(header.descriptions[i].name);
            if (field == nullptr || field->Lookup() || FieldBinding(*field) < 0) {
                continue;
            }
            targets[i] = {field->DataType(), TextSizeOf(*field)};
            anyMatched = true;
            int& source = sourceOf[static_cast<size_t>(field->Index())];
            if (source < 0) {
                source = static_cast<int>(i);
            }
        }
        // With no matched description, or no bytes past the header, the reopened table stays empty
        // and finish still runs.
        if (anyMatched && header.recordsStart < data.size()) {
            internalMode_ = true;
            numberingStoredNulls_ = true;
            int32_t ordinal = 0;
            std::vector<unsigned char> fixed;
            memtable::ReadPersistentRecords(
                data, header, targets, [&](const std::vector<memtable::TPersistentValue>& values) {
                    Append();
                    try {
                        for (int f = 0; f < FieldCount(); ++f) {
                            TField& field = Field(f);
                            if (f == 0) {
                                // RecId is the record's ordinal, whatever was stored.
                                const int32_t recId = ++ordinal;
                                SetFieldData(field, &recId);
                                continue;
                            }
                            const int source = sourceOf[static_cast<size_t>(f)];
                            // A field with no description, or with a null stored value, keeps what
                            // Append gave it.
                            if (source < 0) {
                                continue;
                            }
                            const memtable::TPersistentValue& value =
                                values[static_cast<size_t>(source)];
                            if (value.isNull) {
                                continue;
                            }
                            SetStoredValue(*this, field, value, fixed);
                        }
                        // If filling or posting a record throws, Cancel drops that half-built
                        // record before the error leaves the reader.
                        Post();
                    } catch (...) {
                        Cancel();
                        throw;
                    }
                });
        }
    } catch (...) {
        try {
            finish();
        } catch (...) {
            // The load's own error is the one to report.
        }
        throw;
    }
    finish();
}

}  // namespace spisotek
