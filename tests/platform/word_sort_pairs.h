// Pairs of texts with the sign the system's locale comparison gives them, for
// the word-sort tests of the collator and of the table engine. Windows-1250
// bytes; each pair holds in either order with the sign reversed.
#pragma once

#include <string_view>
#include <vector>

namespace spisotek::test {

struct WordSortPair {
    std::string_view a;
    std::string_view b;
    bool caseInsensitive;  // compared ignoring case, else with case
    int expected;          // the sign of comparing a with b
};

inline const std::vector<WordSortPair>& WordSortPairs() {
    static const std::vector<WordSortPair> pairs = {
        // The system's published test cases, with case: the hyphen and the
        // apostrophe weigh after the letters, the apostrophe first.
        {"-o", "/m", false, 1},
        {"'o", "/m", false, 1},
        {"`o", "/m", false, 1},
        {"`o", "-m", false, -1},
        {"'o", "-o", false, -1},
        {"a-", "a", false, 1},
        {"a'", "a", false, 1},
        {"EndDialog", "_Property", false, 1},
        {".AAA", "A.ab", false, -1},
        // Its published sorting of single marks, with case, neighbour by
        // neighbour: ' - ! " . : \ _ ` { } + 0.
        {"'", "-", false, -1},
        {"-", "!", false, -1},
        {"!", "\"", false, -1},
        {"\"", ".", false, -1},
        {".", ":", false, -1},
        {":", "\\", false, -1},
        {"\\", "_", false, -1},
        {"_", "`", false, -1},
        {"`", "{", false, -1},
        {"{", "}", false, -1},
        {"}", "+", false, -1},
        {"+", "0", false, -1},
        // Its published cases ignoring case.
        {"#", ".", true, -1},
        {"_", ".", true, 1},
        // Its published Polish cases: the letter order is the locale's.
        {"a", "\xB9", false, -1},
        {"\xB9", "b", false, -1},
        // Its documentation of word sort, ignoring case: "coop" and "co-op"
        // stay together, hyphenated and apostrophe names file among the
        // names their letters spell.
        {"coop", "co-op", true, -1},
        {"CO-OP", "coop", true, 1},
        {"co-op", "CO-OP", true, 0},
        {"co-op", "coopa", true, -1},
        {"co-op", "cop", true, -1},
        {"NOWAK-ZIELI\xD1SKA", "NOWAKOWSKI", true, 1},
        {"NOWAK-ZIELI\xD1SKA", "NOWAKZ", true, 1},
        {"NOWAK-ZIELI\xD1SKA", "NOWAKZIELONY", true, -1},
        {"NOWAK-ZIELI\xD1SKA", "Nowak Zieli\xF1ska", true, 1},
        {"D'ARCY", "DABROWSKI", true, 1},
        {"D'ARCY", "DARCY", true, 1},
        {"D'ARCY", "DAWID", true, -1},
        {"d'arcy", "D'ARCY", true, 0},
        {"O'NEIL", "ONEILL", true, -1},
        {"O'NEIL", "O-NEIL", true, -1},
    };
    return pairs;
}

}  // namespace spisotek::test
