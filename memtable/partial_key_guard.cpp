#include "memtable/partial_key_guard.h"

#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <vector>

#include "platform/cp1250.h"
#include "platform/text_collator.h"

namespace spisotek::memtable {

const TPartialKeyGuard& TPartialKeyGuard::ForUser() {
    static const TPartialKeyGuard guard(platform::TextCollator::User());
    return guard;
}

TPartialKeyGuard::TPartialKeyGuard(const platform::TextCollator& textCollator) {
    // Until proven otherwise no key is safe: a failure below keeps every
    // partial key on the scan. Collation elements are the same at either
    // strength.
    UErrorCode status = U_ZERO_ERROR;
    const UCollator* collator = textCollator.IcuCollator(false);
    if (ucol_getAttribute(collator, UCOL_FRENCH_COLLATION, &status) == UCOL_ON ||
        U_FAILURE(status)) {
        return;  // secondary weights read backwards: no range is sure
    }

    // Bytes that end a beginning of a contraction whose weights do not start
    // with that beginning's own.
    std::array<bool, 256> breaking{};
    USet* contractions = uset_openEmpty();
    ucol_getContractionsAndExpansions(collator, contractions, nullptr, true, &status);
    if (U_FAILURE(status)) {
        uset_close(contractions);
        return;
    }
    std::vector<uint32_t> whole;
    std::vector<uint32_t> part;
    UChar buffer[64];
    bool readable = true;
    for (int32_t i = 0; i < uset_getItemCount(contractions) && readable; ++i) {
        UChar32 start = 0;
        UChar32 end = 0;
        UErrorCode itemStatus = U_ZERO_ERROR;
        const int32_t length = uset_getItem(contractions, i, &start, &end, buffer, 64, &itemStatus);
        if (U_FAILURE(itemStatus) || length > 64) {
            readable = false;
            break;
        }
        unsigned char byte = 0;
        if (length == 0) {
            // Single characters listed as contractions: taken as breaking.
            for (UChar32 ch = start; ch <= end && ch <= 0xFFFF; ++ch) {
                if (platform::UnicodeToCp1250(static_cast<char32_t>(ch), byte)) {
                    breaking[byte] = true;
                }
            }
            continue;
        }
        // A contraction with a character Windows-1250 cannot express never
        // meets our texts.
        std::u16string text;
        bool expressible = true;
        for (int32_t k = 0; k < length && expressible; ++k) {
            expressible = platform::UnicodeToCp1250(buffer[k], byte);
            text.push_back(static_cast<char16_t>(buffer[k]));
        }
        if (!expressible) {
            continue;
        }
        if (!textCollator.CollationElements(text, whole)) {
            readable = false;
            break;
        }
        for (size_t split = 1; split < text.size(); ++split) {
            const std::u16string beginning = text.substr(0, split);
            if (!textCollator.CollationElements(beginning, part)) {
                readable = false;
                break;
            }
            const bool keepsWeights =
                part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
            if (!keepsWeights) {
                platform::UnicodeToCp1250(beginning.back(), byte);
                breaking[byte] = true;
            }
        }
    }
    uset_close(contractions);
    if (!readable) {
        return;
    }

    // A key's last byte is safe when it is one plain element and no byte the
    // comparison weighs equal to it (its other case, at the lower strength)
    // is breaking.
    std::array<bool, 256> plain{};
    std::vector<uint32_t> elements;
    for (int b = 1; b < 256; ++b) {
        const std::u16string text(1, platform::Cp1250ToUnicode(static_cast<unsigned char>(b)));
        plain[static_cast<size_t>(b)] = textCollator.CollationElements(text, elements) &&
                                        elements.size() == 1 && (elements[0] >> 16) != 0;
    }
    for (int strength = 0; strength < 2; ++strength) {
        const UCollator* atStrength = textCollator.IcuCollator(strength == 1);
        for (int b = 1; b < 256; ++b) {
            if (!plain[static_cast<size_t>(b)]) {
                continue;
            }
            const auto ch =
                static_cast<UChar>(platform::Cp1250ToUnicode(static_cast<unsigned char>(b)));
            bool safe = true;
            for (int other = 1; other < 256 && safe; ++other) {
                const auto otherChar = static_cast<UChar>(
                    platform::Cp1250ToUnicode(static_cast<unsigned char>(other)));
                safe = !breaking[static_cast<size_t>(other)] ||
                       ucol_strcoll(atStrength, &ch, 1, &otherChar, 1) != UCOL_EQUAL;
            }
            safeLast_[static_cast<size_t>(strength)][static_cast<size_t>(b)] = safe;
        }
    }
}

}  // namespace spisotek::memtable
