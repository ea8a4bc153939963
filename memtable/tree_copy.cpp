/*
 * Lays out source records as a tree for copying, matching each record's parent value against the
 * other records' keys and listing the result in depth-first pre-order with a level for each
 * record. Keys compare as text through the user collator or as numbers, and a text that parses as
 * a number also meets a numeric key. BuildTreeCopy first hangs each record below an earlier record
 * in one pass. It then attaches the remaining roots to later records unless that would close a
 * cycle, and picks the roots: the subtree of the root value if a record has that key, otherwise
 * every parentless record. It then walks the roots with an explicit stack, cutting at the level
 * limit. ConvertRootValue brings a root value to the key field's value type before that search.
 */
#include "memtable/tree_copy.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "memtable/value_text.h"
#include "platform/text_collator.h"

namespace spisotek::memtable {

namespace {

// Booleans and date-times count as numbers here, so they compare through AsDouble; null, texts and
// arrays do not. The return after the switch covers a type value outside the listed ones.
bool IsNumeric(const TVariant& value) {
    switch (value.VarType()) {
        case TVariant::Type::kInteger:
        case TVariant::Type::kInt64:
        case TVariant::Type::kDouble:
        case TVariant::Type::kCurrency:
        case TVariant::Type::kDateTime:
        case TVariant::Type::kBoolean:
            return true;
        case TVariant::Type::kNull:
        case TVariant::Type::kString:
        case TVariant::Type::kWideString:
        case TVariant::Type::kArray:
            return false;
    }
    return false;
}

bool IsText(const TVariant& value) {
    return value.VarType() == TVariant::Type::kString ||
           value.VarType() == TVariant::Type::kWideString;
}

// Text yields a number only when ParseFloat reads one; null and arrays yield none.
std::optional<double> NumberOf(const TVariant& value) {
    if (IsNumeric(value)) {
        return value.AsDouble();
    }
    if (IsText(value)) {
        return ParseFloat(value.AsString());
    }
    return std::nullopt;
}

// Gives 0 for NaN, but every caller rules NaN out first.
int Sign(double a, double b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// A key in a form that orders like CompareTreeKeys within its kind.
struct KeyForm {
    bool text = false;
    double number = 0;
    std::string sortKey;

    // Every number sorts before every text. Within a kind, texts order by their collation sort
    // keys and numbers by value, so {number 5} < {text "a"}.
    bool operator<(const KeyForm& other) const {
        if (text != other.text) {
            return !text;
        }
        return text ? sortKey < other.sortKey : number < other.number;
    }
};

// A NaN number gets no form, so it never enters the key map and never finds a parent. Text forms
// use the case-sensitive sort key, matching CompareTreeKeys.
std::optional<KeyForm> FormOf(const TVariant& value) {
    if (IsNumeric(value)) {
        const double number = value.AsDouble();
        if (std::isnan(number)) {
            return std::nullopt;
        }
        return KeyForm{false, number, {}};
    }
    if (IsText(value)) {
        return KeyForm{true, 0, platform::TextCollator::User().SortKey(value.AsString(), false)};
    }
    return std::nullopt;
}

// A parent of -1 marks a root. Children are source positions.
struct Node {
    int parent = -1;
    std::vector<int> children;
};

}  // namespace

// Two texts compare case-sensitively through the collator; a text against a number compares as
// numbers. For example "12" against 5 gives 1, while "abc" against 5 gives nullopt because the
// text does not parse.
std::optional<int> CompareTreeKeys(const TVariant& a, const TVariant& b) {
    if (IsText(a) && IsText(b)) {
        return platform::TextCollator::User().Compare(a.AsString(), b.AsString(), false);
    }
    if (!(IsNumeric(a) || IsText(a)) || !(IsNumeric(b) || IsText(b))) {
        return std::nullopt;
    }
    const auto x = NumberOf(a);
    const auto y = NumberOf(b);
    if (!x || !y || std::isnan(*x) || std::isnan(*y)) {
        return std::nullopt;
    }
    return Sign(*x, *y);
}

// A key type without type info is treated like text. An integer key goes through AsInteger and is
// narrowed to int.
TVariant ConvertRootValue(const TVariant& rootValue, TFieldType keyType) {
    if (rootValue.IsNull()) {
        return rootValue;
    }
    // Only keys that read as an integer or a double convert to a number.
    const TFieldTypeInfo* info = FieldTypeOf(keyType);
    switch (info != nullptr ? info->valueType : TVariant::Type::kString) {
        case TVariant::Type::kInteger:
            return TVariant(static_cast<int>(rootValue.AsInteger()));
        case TVariant::Type::kDouble:
            return TVariant(rootValue.AsDouble());
        case TVariant::Type::kNull:
        case TVariant::Type::kString:
        case TVariant::Type::kWideString:
        case TVariant::Type::kInt64:
        case TVariant::Type::kBoolean:
        case TVariant::Type::kCurrency:
        case TVariant::Type::kDateTime:
        case TVariant::Type::kArray:
            return TVariant(rootValue.AsString());
    }
    return TVariant(rootValue.AsString());
}

TTreeCopyResult BuildTreeCopy(const std::vector<TTreeSourceRecord>& records,
                              const TTreeCopyOptions& options) {
    const int count = static_cast<int>(records.size());
    std::vector<Node> nodes(static_cast<size_t>(count));
    // Keys without a form (null, arrays, NaN) stay nullopt and are never found.
    std::vector<std::optional<KeyForm>> keyForms(static_cast<size_t>(count));
    // Key -> the first record that has it.
    std::map<KeyForm, int> byKey;

    // A parent value finds a key of its own kind; text that reads as a number
    // also finds a numeric key, as comparing the two values would.
    auto find = [&byKey](const TVariant& parent) -> int {
        // A text parent that misses is retried as a number, so parent "7" finds key 7. A numeric
        // parent never finds the text key "7".
        const auto form = FormOf(parent);
        if (!form) {
            return -1;
        }
        auto it = byKey.find(*form);
        if (it != byKey.end()) {
            return it->second;
        }
        if (form->text) {
            if (const auto number = NumberOf(parent); number && !std::isnan(*number)) {
                it = byKey.find(KeyForm{false, *number, {}});
                if (it != byKey.end()) {
                    return it->second;
                }
            }
        }
        return -1;
    };
    auto attach = [&nodes](int child, int parent) {
        nodes[static_cast<size_t>(child)].parent = parent;
        nodes[static_cast<size_t>(parent)].children.push_back(child);
    };

    // Records in source order hang below an earlier record their parent names.
    for (int i = 0; i < count; ++i) {
        const TTreeSourceRecord& record = records[static_cast<size_t>(i)];
        // The lookup runs before this record's own key is added, so a record naming itself as
        // parent is not attached.
        const int parent = find(record.parent);
        if (parent >= 0) {
            attach(i, parent);
        }
        keyForms[static_cast<size_t>(i)] = FormOf(record.key);
        if (keyForms[static_cast<size_t>(i)]) {
            // emplace keeps the first record for a duplicate key, so later duplicates are never
            // found as parents.
            byKey.emplace(*keyForms[static_cast<size_t>(i)], i);
        }
    }
    // Roots whose parent is a later record hang below it, unless that record
    // lies in the root's own subtree (a cycle).
    for (int i = 0; i < count; ++i) {
        if (nodes[static_cast<size_t>(i)].parent >= 0) {
            continue;
        }
        // Now every key is in the map. A record naming its own key is skipped.
        const int parent = find(records[static_cast<size_t>(i)].parent);
        if (parent < 0 || parent == i) {
            continue;
        }
        bool cycle = false;
        // Walks up from the candidate parent. Reaching i means attaching would close a loop. For
        // example, record 0 (key A, parent B) and record 1 (key B, parent A): pass one puts 1
        // under 0, and here the walk from 1 reaches 0, so 0 stays a root.
        for (int up = parent; up >= 0; up = nodes[static_cast<size_t>(up)].parent) {
            if (up == i) {
                cycle = true;
                break;
            }
        }
        if (!cycle) {
            attach(i, parent);
        }
    }

    std::vector<int> roots;
    int subtreeRoot = -1;
    // A null root value, or one no record has, falls back to every parentless record as a root.
    if (!options.rootValue.IsNull()) {
        subtreeRoot = find(options.rootValue);
    }
    if (subtreeRoot >= 0) {
        roots.push_back(subtreeRoot);
    } else {
        for (int i = 0; i < count; ++i) {
            if (nodes[static_cast<size_t>(i)].parent < 0) {
                roots.push_back(i);
            }
        }
    }
    // Second-pass attachments are appended late; sorting puts siblings back in source order.
    for (Node& node : nodes) {
        std::sort(node.children.begin(), node.children.end());
    }

    // Depth-first pre-order with an explicit stack; the level cut drops the
    // children of the deepest kept level.
    TTreeCopyResult result;
    // A negative count acts like 0, which means no cut.
    const int levelCount = std::max(options.levelCount, 0);
    struct Frame {
        int node;
        int level;
    };
    std::vector<Frame> stack;
    // Roots are pushed in reverse so the first root is popped first.
    for (auto root = roots.rbegin(); root != roots.rend(); ++root) {
        stack.push_back({*root, 0});
    }
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        const Node& node = nodes[static_cast<size_t>(frame.node)];
        // With levelCount 2, levels 0 and 1 are kept. At level 1, 1 >= 1, so the node's children
        // are not pushed and hasChildren is false even though it has children.
        const bool cut = levelCount > 0 && frame.level >= levelCount - 1;
        const bool hasChildren = !cut && !node.children.empty();
        result.nodes.push_back(TTreeCopyNode{frame.node, frame.level, hasChildren});
        result.deepestLevel = std::max(result.deepestLevel, frame.level);
        if (hasChildren) {
            for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) {
                stack.push_back({*child, frame.level + 1});
            }
        }
    }
    return result;
}

}  // namespace spisotek::memtable
