// Key location: Locate, Lookup and FindRecNoByValue share one search that
// converts the key values to their fields' stored form once and then scans
// the records in visible order.
#include <cstring>

#include "memtable/mem_data.h"
#include "memtable/value_text.h"
#include "platform/ascii.h"
#include "platform/cp1250.h"
#include "platform/text_collator.h"

namespace spisotek {

using memtable::TValueKind;

// Finds records by key values. SearchRecord splits the ';' list into fields and pairs each field's
// descriptor with the key value converted by ConvertKey. A single non-null key field is first
// offered to IndexedSearch; otherwise each visible position is mapped through VisibleToRaw and
// every key is tested with MatchKey. Locate moves to the position found, and Lookup reads one
// field there by pointing cursor_ at it briefly. FindRecNoByValue builds its key through a
// cancelled insert instead and compares it with every stored record in store order.
struct TdxMemData::KeyValue {
    const TdxMemField* desc = nullptr;  // none: a blob key, which matches every record
    memtable::TStoredValue value;       // null: a null key
};

namespace {

std::string_view TrimName(std::string_view name) {
    return platform::TrimControls(name);
}

}  // namespace

std::vector<TField*> TdxMemData::ResolveKeyFields(std::string_view keyFields) const {
    std::vector<TField*> fields;
    size_t position = 0;
    // Example: "Name;City" yields Name, then City. "Name;" stops after Name, because position
    // reaches the end, so no empty name follows.
    while (position < keyFields.size()) {
        size_t end = position;
        while (end < keyFields.size() && keyFields[end] != ';') {
            ++end;
        }
        fields.push_back(&FieldByName(TrimName(keyFields.substr(position, end - position))));
        position = end < keyFields.size() ? end + 1 : end;
    }
    // Only an empty keyFields leaves the list empty; any other string gives at least one lookup.
    if (fields.empty()) {
        throw EDatabaseError("Field '" + std::string(keyFields) + "' not found");
    }
    return fields;
}

TdxMemData::KeyValue TdxMemData::ConvertKey(const TdxMemField* desc, const TVariant& value) const {
    KeyValue key;
    key.desc = desc;
    // A blob key (no descriptor) or a null value leaves the stored value null.
    if (desc == nullptr || value.IsNull()) {
        return key;
    }
    switch (desc->kind) {
        case TValueKind::kText: {
            std::string text = value.AsString();
            // A key longer than the descriptor's dataSize is cut to it. Example: dataSize 5 turns
            // "Warsaw" into "Warsa".
            if (text.size() > static_cast<size_t>(desc->dataSize)) {
                text.resize(static_cast<size_t>(desc->dataSize));
            }
            key.value.SetText(std::move(text));
            break;
        }
        case TValueKind::kWide: {
            std::u16string text = value.AsWideString();
            // The field's Size() counts bytes, and each UTF-16 unit takes two. Example: Size 20
            // keeps at most 10 units.
            const auto limit = static_cast<size_t>(desc->field->Size() / 2);
            if (text.size() > limit) {
                text.resize(limit);
            }
            key.value.SetWide(std::move(text));
            break;
        }
        case TValueKind::kFixed:
            // As an assignment to the field converts it, with its errors: a
            // key outside a 16-bit field's range is refused, never wrapped.
            key.value = desc->field->StoredForm(value);
            break;
        case TValueKind::kBlob:
            break;  // blob fields have no descriptor
    }
    return key;
}

bool TdxMemData::MatchKey(const KeyValue& key, int rawIndex, TLocateOptions options) const {
    const TdxMemField* desc = key.desc;
    if (desc == nullptr) {
        return true;
    }
    const unsigned char* block = store_->Block(rawIndex);
    if (key.value.IsNull()) {
        // A null key matches only records whose null-flag byte is 0.
        return block[desc->offset] == 0;
    }
    // A null record value takes part with its value bytes (zero when it
    // never held a value).
    const bool caseInsensitive = options.Contains(loCaseInsensitive);
    const bool partial = options.Contains(loPartialKey);
    switch (desc->kind) {
        case TValueKind::kText: {
            const std::string& keyText = key.value.Text();
            const std::string_view text = TdxRecordStore::Text(block, *desc);
            // With no options the text must equal the key exactly, compared case-sensitively
            // through the type's order.
            if (options.Empty()) {
                return CompareValues(keyText.c_str(), text.data(), desc->dataType, false) == 0;
            }
            // Example: key "Ann" (k = 3). "An" fails and "Ann" matches. "Anna" matches only with
            // loPartialKey. An empty key never matches a longer text, since partial needs k > 0.
            const size_t k = keyText.size();
            const size_t n = text.size();
            if (n < k) {
                return false;  // the record's text is shorter than the key
            }
            if (n > k && !(partial && k > 0)) {
                return false;
            }
            // The collator compares the key with the record's first k bytes, honouring the case
            // option.
            return platform::TextCollator::User().Equal(keyText, text.substr(0, k),
                                                        caseInsensitive);
        }
        case TValueKind::kWide: {
            const std::u16string& keyText = key.value.Wide();
            const std::u16string& text = store_->Wide(block, *desc);
            if (options.Empty()) {
                return CompareValues(&keyText, &text, desc->dataType, false) == 0;
            }
            const size_t k = keyText.size();
            // Equal lengths compare whole. A shorter key with loPartialKey is compared with the
            // record's first k units; any other length fails.
            if (k == text.size()) {
                return CompareValues(&keyText, &text, desc->dataType, caseInsensitive) == 0;
            }
            if (k < text.size() && partial) {
                const std::u16string prefix = text.substr(0, k);
                return CompareValues(&keyText, &prefix, desc->dataType, caseInsensitive) == 0;
            }
            return false;
        }
        case TValueKind::kFixed:
            // Fixed values compare through the type's order, so loPartialKey has no effect on
            // them.
            return CompareValues(key.value.Data(), block + desc->valueOffset, desc->dataType,
                                 caseInsensitive) == 0;
        case TValueKind::kBlob:
            break;  // blob fields have no descriptor
    }
    return true;
}

int TdxMemData::SearchRecord(std::string_view keyFields, const TVariant& keyValues,
                             TLocateOptions options) {
    const std::vector<TField*> fields = ResolveKeyFields(keyFields);
    // The names are resolved before this check, so their errors are raised even for an empty
    // table.
    if (RecordCount() == 0) {
        return -1;
    }
    const TField* whole = FindField(keyFields);
    // whole is set only when the entire keyFields string is one field name; a list of names then
    // needs an array of values.
    if (whole == nullptr && !keyValues.IsArray()) {
        return -1;
    }
    CheckBrowseMode();

    std::vector<KeyValue> keys;
    keys.reserve(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        // One field takes keyValues itself, or its element 0 when it is an array. A list gives
        // field i element i, e.g. "Name;City" with ["Ann","Paris"].
        const TVariant& value = whole != nullptr ? (keyValues.IsArray() ? keyValues[0] : keyValues)
                                                 : keyValues[static_cast<int>(i)];
        keys.push_back(ConvertKey(DescriptorOrNull(*fields[i]), value));
    }
    // A single key field that keeps the store sorted or has an index is
    // searched by bisection; it finds what the scan would.
    if (whole != nullptr && fields.size() == 1 && fields[0] == whole && keys[0].desc != nullptr &&
        !keys[0].value.IsNull()) {
        const KeyValue& key = keys[0];
        int found = -1;
        if (IndexedSearch(
                *whole, key.value.Data(), [&](int raw) { return MatchKey(key, raw, options); },
                options, found)) {
            return found;
        }
    }
    const int count = RecordCount();
    // The scan counts visible positions; the result is 0-based, and Locate adds one for RecNo.
    for (int raw = 0; raw < count; ++raw) {
        bool match = true;
        for (const KeyValue& key : keys) {
            if (!MatchKey(key, VisibleToRaw(raw), options)) {
                match = false;
                break;
            }
        }
        if (match) {
            return raw;
        }
    }
    return -1;
}

bool TdxMemData::Locate(std::string_view keyFields, const TVariant& keyValues,
                        TLocateOptions options) {
    const int position = SearchRecord(keyFields, keyValues, options);
    if (position < 0) {
        return false;
    }
    // The match is already current, so the record is re-read instead of moved to.
    if (position + 1 == RecNo()) {
        Resync();
    } else {
        SetRecNo(position + 1);
    }
    return true;
}

TVariant TdxMemData::Lookup(std::string_view keyFields, const TVariant& keyValues,
                            std::string_view resultField) {
    TField* result = FindField(resultField);
    if (result == nullptr) {
        // An unknown result field gives false, not null.
        return TVariant(false);
    }
    const memtable::TFieldTypeInfo* type = result->TypeInfo();
    const bool isText =
        type != nullptr && (type->kind == TValueKind::kText || type->kind == TValueKind::kWide);
    const int position = SearchRecord(keyFields, keyValues, TLocateOptions{});
    if (position < 0) {
        // No match gives an empty string for text fields and false otherwise.
        return isText ? TVariant(std::string()) : TVariant(false);
    }
    if (FieldBinding(*result) < 0) {
        return TVariant();
    }
    // Read the found record through the field without moving the cursor.
    const int saved = cursor_;
    cursor_ = VisibleToRaw(position);
    TVariant value;
    try {
        value = result->Value();
        // A null blob reads as an empty string.
        if (result->IsBlob() && value.IsNull()) {
            value = TVariant(std::string());
        }
    } catch (...) {
        cursor_ = saved;
        throw;
    }
    cursor_ = saved;
    return value;
}

int TdxMemData::FindRecNoByValue(const TVariant& value, std::string_view fieldName) {
    TField* field = FindField(fieldName);
    const TdxMemField* desc = field != nullptr ? DescriptorOrNull(*field) : nullptr;
    // Unknown, blob and unbound fields have no descriptor, so nothing is searched.
    if (desc == nullptr) {
        return -1;
    }
    // The field itself brings the value into its stored form.
    memtable::TStoredValue key;
    // Controls are disabled so the temporary insert does not reach them, and every path cancels
    // it.
    DisableControls();
    try {
        Insert();
        field->SetValue(value);
        // The stored bytes are copied before Cancel discards the edit buffer.
        key.Assign(desc->kind, GetFieldData(*field), desc->dataSize);
        Cancel();
    } catch (...) {
        Cancel();
        EnableControls();
        throw;
    }
    EnableControls();
    // The case option comes from the sort options. The scan walks the store order, so hidden
    // records count too.
    const bool caseInsensitive = sortOptions_.Contains(soCaseInsensitive);
    for (int raw = 0; raw < store_->Count(); ++raw) {
        const void* recordValue = store_->ValueOrNull(store_->Block(raw), *desc);
        if (CompareValues(key.Data(), recordValue, desc->dataType, caseInsensitive) == 0) {
            return raw + 1;
        }
    }
    return -1;
}

}  // namespace spisotek
