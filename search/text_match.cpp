/*
 * Compares needles already upper-cased in ASCII against haystacks folded byte by byte on the fly.
 * Callers fold a needle once and can then test many rows without copying them.
 */
#include "search/text_match.h"

#include "platform/ascii.h"

namespace spisotek::search {

namespace {

inline unsigned char Fold(unsigned char c) {
    return static_cast<unsigned char>(platform::ToUpperAscii(static_cast<char>(c)));
}

// The caller ensures that at plus the needle's size fits inside haystack. Only the haystack byte
// is folded; needle bytes are compared as given.
inline bool FoldedEqualAt(std::string_view haystack, std::size_t at, std::string_view needle) {
    for (std::size_t i = 0; i < needle.size(); ++i) {
        if (Fold(static_cast<unsigned char>(haystack[at + i])) !=
            static_cast<unsigned char>(needle[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string FoldAscii(std::string_view text) {
    return platform::ToUpperAscii(text);
}

bool StartsWithFolded(std::string_view haystack, std::string_view foldedNeedle) {
    // An empty needle returns false rather than matching every haystack.
    if (foldedNeedle.empty() || foldedNeedle.size() > haystack.size()) {
        return false;
    }
    return FoldedEqualAt(haystack, 0, foldedNeedle);
}

bool ContainsFolded(std::string_view haystack, std::string_view foldedNeedle) {
    if (foldedNeedle.empty() || foldedNeedle.size() > haystack.size()) {
        return false;
    }
    // The first byte is tested alone, so most positions are rejected without a call. The last
    // position puts the needle's end at the haystack's end: a size of 6 and a needle of 4 try
    // positions 0 to 2.
    const unsigned char first = static_cast<unsigned char>(foldedNeedle[0]);
    const std::size_t last = haystack.size() - foldedNeedle.size();
    for (std::size_t at = 0; at <= last; ++at) {
        if (Fold(static_cast<unsigned char>(haystack[at])) == first &&
            FoldedEqualAt(haystack, at + 1, foldedNeedle.substr(1))) {
            return true;
        }
    }
    return false;
}

}  // namespace spisotek::search
