// When a partial text key may be searched in a sorted list by its range.
//
// The sorted fast path of key location looks for the texts beginning with a
// key among those ordered between the key and the key followed by the
// highest-weighing character. That holds while the characters of a text
// that equal the key keep their own weights inside the text. A contraction
// of the collation breaks it when it joins the last characters of that
// beginning with the characters after it and weighs the whole otherwise
// (Czech "ch" sorts after "h", so "CHATA" begins with "C" but sorts far from
// it); a contraction whose weights start with its beginning's own weights
// ("l" with a middle dot) does not. A key whose last byte could be, or
// could be matched by, the end of such a beginning goes to the scan, and so
// does a key whose last byte is not one plain collation element (ignorable
// or expanding), because then which bytes of a text end the match is not
// known. Built once per locale from the collator's own tables; immutable.
#pragma once

#include <array>
#include <string_view>

namespace spisotek::platform {
class TextCollator;
}

namespace spisotek::memtable {

class TPartialKeyGuard {
  public:
    // The guard for the user's collator (platform::TextCollator::User()).
    static const TPartialKeyGuard& ForUser();
    // From the weights of that collator, which is only read while building;
    // public for tests.
    explicit TPartialKeyGuard(const platform::TextCollator& collator);

    // Whether every text beginning with key (Windows-1250, not empty) sorts
    // at or after it and before the key followed by the highest-weighing
    // character, at the strength of caseInsensitive.
    bool RangeHolds(std::string_view key, bool caseInsensitive) const {
        return !key.empty() &&
               safeLast_[caseInsensitive ? 1 : 0][static_cast<unsigned char>(key.back())];
    }

  private:
    // Per strength (0 case-sensitive, 1 case-insensitive), per last byte.
    std::array<std::array<bool, 256>, 2> safeLast_{};
};

}  // namespace spisotek::memtable
