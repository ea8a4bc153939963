// Locale text comparison of Windows-1250 text.
//
// Texts are compared as the user's locale orders them: ICU collation in the
// locale named by LC_ALL, LC_COLLATE or LANG (first one set), Polish when none
// names a locale ("C", "POSIX" or unset). Case-insensitive comparison is
// secondary strength (case ignored, accents significant); case-sensitive is
// tertiary. Results are reduced to their sign.
//
// The locale's rules are tailored to the system's word sort, which the data
// files were sorted and searched by:
// - The hyphen and the apostrophe weigh only after the letters: they have no
//   primary weight, just a secondary one below every accent's, apostrophe
//   first. "coop" and "co-op" stay together (coop first), "NOWAK-ZIELINSKA"
//   files among the "NOWAKZ" names and "D'ARCY" among the "DA" names.
// - A few punctuation marks keep the system's order rather than ICU's:
//   ! " # . / : \ _ ` { } one after another.
// The order of letters and digits is the locale's own. Where the system
// weighs the two marks at a level of their own, after case, here they come
// before case and interleave with accents by position, so "co-op" against
// "Coop", or against an accent later in the other text, may order otherwise.
//
// Equal() has a fast path: bytes whose collation is one plain element (not
// an expansion, not a later part of a contraction; an element without a
// primary weight only when no letter shares its secondary one) are compared
// through a per-byte class table built from the collator itself, so it gives
// exactly the collator's answer; any other byte sends the pair through the
// collator.
//
// Every user of the collation's weights (the table engine's collation keys
// and partial-key guard) reads them through IcuCollator() and
// CollationElements(), never from a collator of its own, so none can drift
// from Compare().
//
// Thread safety: a constructed collator is immutable and may be shared.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct UCollator;

namespace spisotek::platform {

class TextCollator {
  public:
    // locale: an ICU/POSIX locale name ("pl_PL.UTF-8", "de", "C"); "" or
    // "C"/"POSIX" mean Polish. Throws std::runtime_error when ICU has no
    // collator at all for it.
    explicit TextCollator(std::string_view locale);
    ~TextCollator();
    TextCollator(const TextCollator&) = delete;
    TextCollator& operator=(const TextCollator&) = delete;

    // The collator of the user's locale, created on first use.
    static const TextCollator& User();
    // The locale name User() picks from the environment.
    static std::string LocaleFromEnvironment();

    // -1, 0 or 1.
    int Compare(std::string_view a, std::string_view b, bool caseInsensitive) const;
    int CompareUtf16(std::u16string_view a, std::u16string_view b, bool caseInsensitive) const;
    // Compare(a, b, caseInsensitive) == 0, usually without the collator.
    bool Equal(std::string_view a, std::string_view b, bool caseInsensitive) const;
    // A byte string whose memcmp order is Compare's order (for sorted structures).
    std::string SortKey(std::string_view text, bool caseInsensitive) const;

    const std::string& Locale() const { return locale_; }
    // The ICU collator behind Compare() at that strength, for code that reads
    // its weights; owned by this object.
    const UCollator* IcuCollator(bool caseInsensitive) const;
    // The collation elements of a text as ICU gives them (the same at either
    // strength); false when ICU fails.
    bool CollationElements(std::u16string_view text, std::vector<uint32_t>& out) const;
    // Whether Equal() decides texts made of this byte without the collator.
    bool HasFastPath(unsigned char byte, bool caseInsensitive) const;

  private:
    struct Strength;
    const Strength& For(bool caseInsensitive) const;

    std::string locale_;
    std::unique_ptr<Strength> secondary_;
    std::unique_ptr<Strength> tertiary_;
};

}  // namespace spisotek::platform
