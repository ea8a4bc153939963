/*
 * Turns Windows-1250 texts into sort keys whose byte order matches an ICU collator's order,
 * without calling ICU for each text. The constructor sorts every byte into served,
 * starts-a-contraction or unserved, reads each served byte's collation weights per level, and
 * replaces primary weights with one-byte ranks when there are few of them. It then checks the
 * resulting keys against the collator, and ForUser hands out a maker only when that check passes.
 * Emit writes a key level by level; Make collects the whole key, while MakeHead and MakeSimpleHead
 * produce only its first kSortKeyHeadSize bytes as a TSortKeyHead. A false result from MakeHead
 * leaves the text to the collator itself.
 */
#include "memtable/collation_key.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#include "platform/cp1250.h"
#include "platform/text_collator.h"

namespace spisotek::memtable {

TCollationKeyMaker::TCollationKeyMaker(const platform::TextCollator& textCollator,
                                       bool caseInsensitive)
    : caseInsensitive_(caseInsensitive) {
    UErrorCode status = U_ZERO_ERROR;
    // The collator's strength follows caseInsensitive, so keys made here compare as that strength
    // does.
    const UCollator* collator = textCollator.IcuCollator(caseInsensitive);

    // Characters that take part in a contraction get their weights from
    // their neighbours: texts holding them go through the collator.
    classes_.fill(ByteClass::kServed);
    // ICU adds every contraction to this set, as a code-point range or as a string.
    USet* contractions = uset_openEmpty();
    ucol_getContractionsAndExpansions(collator, contractions, nullptr, true, &status);
    if (U_FAILURE(status)) {
        // Construction ends here, before any weight is read and before SelfCheck runs.
        uset_close(contractions);
        for (const std::string& sequence : sequences_) {
            auto& kind = classes_[static_cast<unsigned char>(sequence.front())];
            if (kind == ByteClass::kServed) {
                kind = ByteClass::kStartsSequence;
            }
        }
        return;
    }
    // A contraction needing a character Windows-1250 cannot express never
    // applies to our texts.
    auto byteOf = [](UChar32 ch, unsigned char& byte) {
        // Only a character in the Basic Multilingual Plane that Windows-1250 can encode yields a
        // byte.
        return ch >= 0 && ch <= 0xFFFF &&
               platform::UnicodeToCp1250(static_cast<char32_t>(ch), byte);
    };
    UChar buffer[64];
    for (int32_t i = 0; i < uset_getItemCount(contractions); ++i) {
        UChar32 start = 0;
        UChar32 end = 0;
        UErrorCode itemStatus = U_ZERO_ERROR;
        // buffer holds 64 UTF-16 units; a longer item's length exceeds 64 because it did not fit.
        const int32_t length = uset_getItem(contractions, i, &start, &end, buffer, 64, &itemStatus);
        if (U_FAILURE(itemStatus) || length > 64) {
            return;  // cannot tell which bytes it involves
        }
        unsigned char byte = 0;
        // A length of 0 means the item is the code-point range start to end; every byte among its
        // characters becomes unserved, so texts holding them get no key here.
        if (length == 0) {
            for (UChar32 ch = start; ch <= end && ch <= 0xFFFF; ++ch) {
                if (byteOf(ch, byte)) {
                    classes_[byte] = ByteClass::kUnserved;
                }
            }
            continue;
        }
        std::vector<unsigned char> bytes;
        bool expressible = true;
        // Conversion stops at the first character with no byte; such a sequence is dropped.
        for (int32_t k = 0; k < length && expressible; ++k) {
            expressible = byteOf(buffer[k], byte);
            bytes.push_back(byte);
        }
        if (expressible) {
            // Texts holding the sequence go through the collator.
            sequences_.emplace_back(bytes.begin(), bytes.end());
        }
    }
    uset_close(contractions);
    for (const std::string& sequence : sequences_) {
        // Unserved wins over starting a sequence, because only a served byte is changed.
        auto& kind = classes_[static_cast<unsigned char>(sequence.front())];
        if (kind == ByteClass::kServed) {
            kind = ByteClass::kStartsSequence;
        }
    }

    // The collation elements of each byte on its own.
    for (int b = 0; b < 256; ++b) {
        if (classes_[b] == ByteClass::kUnserved) {
            continue;
        }
        // Each byte's weights come from its Unicode character taken alone.
        const UChar ch = platform::Cp1250ToUnicode(static_cast<unsigned char>(b));
        UErrorCode elementStatus = U_ZERO_ERROR;
        UCollationElements* elements = ucol_openElements(collator, &ch, 1, &elementStatus);
        if (U_FAILURE(elementStatus)) {
            classes_[b] = ByteClass::kUnserved;
            continue;
        }
        Weights& weights = weights_[static_cast<size_t>(b)];
        bool fits = true;
        // A level with more than kMaxWeights weights makes the byte unserved rather than cut
        // short.
        auto add = [&fits](auto& list, uint8_t& count, auto weight) {
            if (count == kMaxWeights) {
                fits = false;
            } else {
                list[count++] = weight;
            }
        };
        for (;;) {
            const int32_t element = ucol_next(elements, &elementStatus);
            if (element == UCOL_NULLORDER || U_FAILURE(elementStatus)) {
                break;
            }
            // A collation element holds the primary weight in its top 16 bits, the secondary in
            // the next 8, and the tertiary in the low bits. For example, 0x12345685 gives primary
            // 0x1234, secondary 0x56 and tertiary 0x05. A weight of 0 adds nothing at its level
            // and is skipped.
            const auto ce = static_cast<uint32_t>(element);
            const auto primary = static_cast<uint16_t>(ce >> 16);
            const auto secondary = static_cast<uint8_t>((ce >> 8) & 0xFF);
            // Case bits and the continuation mark are no tertiary weight.
            const auto tertiary = static_cast<uint8_t>(ce & 0x3F);
            if (primary != 0) {
                add(weights.primary, weights.primaryCount, primary);
            }
            if (secondary != 0) {
                add(weights.secondary, weights.secondaryCount, secondary);
            }
            if (tertiary != 0) {
                add(weights.tertiary, weights.tertiaryCount, tertiary);
            }
        }
        ucol_closeElements(elements);
        if (U_FAILURE(elementStatus) || !fits) {
            classes_[b] = ByteClass::kUnserved;
        }
    }
    // Primary weights that occur get ranks in their order, one byte each
    // when there are few enough, so a key's first bytes cover more letters.
    std::vector<uint16_t> primaries;
    // Every distinct primary weight from all 256 bytes is gathered, sorted and deduplicated.
    for (const Weights& weights : weights_) {
        primaries.insert(primaries.end(), weights.primary.begin(),
                         weights.primary.begin() + weights.primaryCount);
    }
    std::sort(primaries.begin(), primaries.end());
    primaries.erase(std::unique(primaries.begin(), primaries.end()), primaries.end());
    // Fewer than 255 distinct weights fit as ranks 1 to 254, leaving 0 for the level separator.
    // For example, primaries 0x1A00, 0x2B00 and 0x3C00 become 1, 2 and 3; the order, and so every
    // comparison, stays the same.
    narrowPrimaries_ = primaries.size() < 255;
    if (narrowPrimaries_) {
        for (Weights& weights : weights_) {
            for (int k = 0; k < weights.primaryCount; ++k) {
                uint16_t& weight = weights.primary[static_cast<size_t>(k)];
                weight = static_cast<uint16_t>(
                    std::lower_bound(primaries.begin(), primaries.end(), weight) -
                    primaries.begin() + 1);
            }
        }
    }
    // The check runs on the finished weights; ForUser hands out the maker only when it passes.
    valid_ = SelfCheck(textCollator);
    // Nearly every letter has one weight per level: heads of texts made of
    // such letters need no loops over weights.
    for (size_t b = 0; b < 256; ++b) {
        const Weights& weights = weights_[b];
        // A byte is simple when it has exactly one weight at each level that counts, which
        // requires narrow primaries; the tertiary level counts only when case matters.
        const bool simple = narrowPrimaries_ && classes_[b] != ByteClass::kUnserved &&
                            weights.primaryCount == 1 && weights.secondaryCount == 1 &&
                            (caseInsensitive_ || weights.tertiaryCount == 1);
        flags_[b] |= simple ? 0 : kNotSimple;
        flags_[b] |= classes_[b] == ByteClass::kStartsSequence ? kBeginsSequence : 0;
        Single& single = singles_[b];
        // The narrowing cast keeps the whole rank because simple bytes need narrowPrimaries_;
        // singles_ is read only for simple bytes.
        single.primary = static_cast<uint8_t>(weights.primary[0]);
        single.secondary = weights.secondary[0];
        single.tertiary = weights.tertiary[0];
    }
    for (const std::string& sequence : sequences_) {
        for (size_t i = 1; i < sequence.size(); ++i) {
            // Every byte after a sequence's first is marked, so MakeSimpleHead can see when a text
            // might hold a whole contraction.
            flags_[static_cast<unsigned char>(sequence[i])] |= kInSequence;
        }
    }
}

// The search is linear over every collected sequence and checks only the start of text.
bool TCollationKeyMaker::StartsSequence(std::string_view text) const {
    for (const std::string& sequence : sequences_) {
        if (text.starts_with(sequence)) {
            return true;
        }
    }
    return false;
}

// The key is all primaries (two bytes each, high byte first, when they are wide), then a
// terminator, then all secondaries, then, when case matters, a 0 and all tertiaries. The sink
// returns false to stop early. With narrow primaries and no case, "ab" with ranks 1 and 2 and a
// secondary of 5 each gives 01 02 00 05 05.
template <typename Sink>
void TCollationKeyMaker::Emit(std::string_view text, Sink&& sink) const {
    auto put = [&sink](unsigned value) { return sink(static_cast<unsigned char>(value)); };
    for (const char ch : text) {
        const Weights& weights = weights_[static_cast<unsigned char>(ch)];
        for (int k = 0; k < weights.primaryCount; ++k) {
            const uint16_t weight = weights.primary[static_cast<size_t>(k)];
            if ((!narrowPrimaries_ && !put(weight >> 8u)) || !put(weight & 0xFFu)) {
                return;
            }
        }
    }
    // The terminator sorts below every primary, so a prefix sorts first: "a" gives 01 00 and "ab"
    // gives 01 02. Wide primaries need two zero bytes, because a weight such as 0x0050 starts with
    // 00.
    if (!put(0) || (!narrowPrimaries_ && !put(0))) {
        return;
    }
    for (const char ch : text) {
        const Weights& weights = weights_[static_cast<unsigned char>(ch)];
        for (int k = 0; k < weights.secondaryCount; ++k) {
            if (!put(weights.secondary[static_cast<size_t>(k)])) {
                return;
            }
        }
    }
    // A case-insensitive key ends after its secondaries.
    if (caseInsensitive_ || !put(0)) {
        return;
    }
    for (const char ch : text) {
        const Weights& weights = weights_[static_cast<unsigned char>(ch)];
        for (int k = 0; k < weights.tertiaryCount; ++k) {
            if (!put(weights.tertiary[static_cast<size_t>(k)])) {
                return;
            }
        }
    }
}

void TCollationKeyMaker::Make(std::string_view text, std::string& key) const {
    // The sink never stops, so key receives the complete key.
    key.clear();
    Emit(text, [&key](unsigned char byte) {
        key.push_back(static_cast<char>(byte));
        return true;
    });
}

namespace {

// The head of a key's first kSortKeyHeadSize bytes.
TSortKeyHead HeadOfBytes(const unsigned char* bytes) {
    // Reading the bytes big-endian makes the numeric order of the two integers the same as the
    // byte order of the key.
    uint64_t high = 0;
    uint32_t low = 0;
    std::memcpy(&high, bytes, sizeof high);
    std::memcpy(&low, bytes + sizeof high, sizeof low);
    if constexpr (std::endian::native == std::endian::little) {
        high = __builtin_bswap64(high);
        low = __builtin_bswap32(low);
    }
    return {high, low};
}

}  // namespace

TSortKeyHead SortKeyHeadOf(std::string_view key) {
    // A key shorter than the head is padded with zeros, which compare as terminators do.
    unsigned char bytes[kSortKeyHeadSize] = {};
    std::memcpy(bytes, key.data(), std::min(key.size(), kSortKeyHeadSize));
    return HeadOfBytes(bytes);
}

bool TCollationKeyMaker::MakeSimpleHead(std::string_view text, TSortKeyHead& head) const {
    // One pass without early exits; a contraction's sequence needs both its
    // first byte and a later one, which is rare.
    unsigned flags = 0;
    // Flags are ORed over the whole text, so one pass finds any byte that rules the fast path out.
    for (const char ch : text) {
        flags |= flags_[static_cast<unsigned char>(ch)];
    }
    if ((flags & kNotSimple) != 0 ||
        ((flags & kBeginsSequence) != 0 && (flags & kInSequence) != 0 && !Serves(text))) {
        return false;
    }
    // Each level is one byte per letter: primaries, 0, secondaries[, 0,
    // tertiaries], cut at the head's end.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t length = text.size();
    // One spare byte holds the primaries' terminator even when the primaries fill the whole head;
    // with kSortKeyHeadSize letters or more, filled starts past the head and the other levels are
    // left out.
    unsigned char out[kSortKeyHeadSize + 1] = {};
    const size_t primaries = std::min(length, kSortKeyHeadSize);
    for (size_t i = 0; i < primaries; ++i) {
        out[i] = singles_[bytes[i]].primary;
    }
    // No write is needed, because the buffer was zero-initialised.
    size_t filled = primaries + 1;  // the level's end: the zero already there
    for (size_t i = 0; filled < kSortKeyHeadSize && i < length; ++i) {
        out[filled++] = singles_[bytes[i]].secondary;
    }
    if (!caseInsensitive_) {
        // Skipping a byte leaves the zero that separates secondaries from tertiaries.
        ++filled;
        for (size_t i = 0; filled < kSortKeyHeadSize && i < length; ++i) {
            out[filled++] = singles_[bytes[i]].tertiary;
        }
    }
    head = HeadOfBytes(out);
    return true;
}

bool TCollationKeyMaker::MakeHead(std::string_view text, TSortKeyHead& head) const {
    if (MakeSimpleHead(text, head)) {
        return true;
    }
    // Texts that Serves rejects cannot be keyed here; a false result leaves them to the collator.
    if (!Serves(text)) {
        return false;
    }
    unsigned char bytes[kSortKeyHeadSize] = {};
    size_t filled = 0;
    Emit(text, [&bytes, &filled](unsigned char byte) {
        bytes[filled++] = byte;
        // Returning false on the write that fills the last byte stops Emit before it could write
        // past the buffer.
        return filled < kSortKeyHeadSize;
    });
    head = HeadOfBytes(bytes);
    return true;
}

bool TCollationKeyMaker::SelfCheck(const platform::TextCollator& collator) const {
    // Every served text of one and two bytes, ordered by key: each
    // neighbouring pair must compare as the collator compares it.
    std::vector<std::string> texts;
    // The empty text is included so its key is checked as well.
    texts.emplace_back();
    for (int a = 0; a < 256; ++a) {
        if (classes_[a] == ByteClass::kUnserved) {
            continue;
        }
        texts.emplace_back(1, static_cast<char>(a));
        for (int b = 0; b < 256; ++b) {
            // Pairs use only a served first byte; Serves decides whether the pair itself is
            // served.
            std::string pair{static_cast<char>(a), static_cast<char>(b)};
            if (Serves(pair)) {
                texts.push_back(std::move(pair));
            }
        }
    }
    std::vector<std::string> keys(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        Make(texts[i], keys[i]);
    }
    std::vector<size_t> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    // Indices are sorted instead of texts, so each key stays next to its text.
    std::sort(order.begin(), order.end(),
              [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    for (size_t i = 1; i < order.size(); ++i) {
        const int expected =
            collator.Compare(texts[order[i - 1]], texts[order[i]], caseInsensitive_);
        const int c = keys[order[i - 1]].compare(keys[order[i]]);
        // Equal keys require the collator to call the texts equal; otherwise it must put the
        // earlier one first.
        const bool agrees = c == 0 ? expected == 0 : expected < 0;
        if (!agrees) {
            return false;
        }
    }
    return true;
}

namespace {

// Each strength's maker is built (and checked) only once it is asked for.
template <bool kCaseInsensitive>
const TCollationKeyMaker* UserMaker() {
    // Being a function-local static, the maker is built and checked once, on the first call; if
    // the check fails, every call returns null.
    static const TCollationKeyMaker maker(platform::TextCollator::User(), kCaseInsensitive);
    return maker.Valid() ? &maker : nullptr;
}

}  // namespace

const TCollationKeyMaker* TCollationKeyMaker::ForUser(bool caseInsensitive) {
    // Each strength has its own template instance and so its own maker.
    return caseInsensitive ? UserMaker<true>() : UserMaker<false>();
}

}  // namespace spisotek::memtable
