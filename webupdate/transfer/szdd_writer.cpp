#include "webupdate/transfer/szdd_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace spisotek::webupdate {

namespace {

constexpr size_t kWindow = 4096;
constexpr size_t kRingMask = kWindow - 1;
constexpr size_t kFirstWritePosition = kWindow - 16;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 18;
constexpr size_t kHeaderSize = 14;

// The parse is chosen per block so that its tables stay small whatever the input's size; a
// match never crosses a block end, which costs a few bytes per block at most.
constexpr size_t kBlock = size_t{1} << 16;

// Literal: one flag bit and a byte; match: one flag bit and two bytes.
constexpr std::uint32_t kLiteralBits = 9;
constexpr std::uint32_t kMatchBits = 17;

// Matches of four bytes and more are searched through chains of earlier positions with the
// same four-byte hash; a three-byte match only through the latest position with its hash,
// since it saves just one byte and a longer chain of them costs time for nothing.
constexpr int kHashBits = 15;
constexpr int kHash3Bits = 16;
// How many earlier places are tried per position. Text gains almost nothing beyond 32, but
// periodic data hides its longest matches deeper, where the classic tools' exact search finds
// them; 96 keeps up with that at about a tenth more time.
constexpr int kMaxChain = 96;

struct Match {
    size_t length = 0;
    size_t distance = 0;
};

// Finds, for each position in turn, the longest earlier match within the window. Positions
// must be asked for in increasing order, each exactly once; the data must outlive the finder.
class MatchFinder {
  public:
    explicit MatchFinder(std::string_view data)
        : data_(reinterpret_cast<const unsigned char*>(data.data())),
          size_(data.size()),
          head3_(size_t{1} << kHash3Bits, -1),
          head4_(size_t{1} << kHashBits, -1) {
        prev_.fill(-1);
    }

    // The longest match at `pos` no longer than `maxLength` (none below three bytes), then
    // `pos` is remembered for the positions after it.
    Match FindAndInsert(size_t pos, size_t maxLength) {
        if (pos + kMinMatch > size_) {
            return {};
        }
        const unsigned char* here = data_ + pos;
        const std::uint32_t hash3 = Hash3(pos);
        const bool four = pos + 4 <= size_;
        const std::uint32_t hash4 = four ? Hash4(pos) : 0;
        Match best;
        if (maxLength >= kMinMatch) {
            const std::int64_t recent = head3_[hash3];
            if (recent >= 0 && pos - static_cast<size_t>(recent) <= kWindow) {
                size_t length = Common(data_ + recent, here, maxLength);
                if (length >= kMinMatch) {
                    best = {length, pos - static_cast<size_t>(recent)};
                }
            }
            if (four && maxLength >= 4 && best.length < maxLength) {
                std::int64_t candidate = head4_[hash4];
                for (int steps = kMaxChain; candidate >= 0 && steps > 0; --steps) {
                    const size_t distance = pos - static_cast<size_t>(candidate);
                    if (distance > kWindow) {
                        break;
                    }
                    const unsigned char* there = data_ + candidate;
                    // A candidate can only beat the best so far if it agrees one byte further.
                    if (there[best.length] == here[best.length]) {
                        size_t length = Common(there, here, maxLength);
                        if (length > best.length) {
                            best = {length, distance};
                            if (length == maxLength) {
                                break;
                            }
                        }
                    }
                    candidate = prev_[static_cast<size_t>(candidate) & kRingMask];
                }
            }
            if (best.length < kMinMatch) {
                best = {};
            }
        }
        head3_[hash3] = static_cast<std::int64_t>(pos);
        if (four) {
            // Chains only ever hold positions less than a window back: a ring of links suffices.
            prev_[pos & kRingMask] = head4_[hash4];
            head4_[hash4] = static_cast<std::int64_t>(pos);
        }
        return best;
    }

  private:
    // How many bytes agree, up to maxLength; both ranges must be readable that far.
    static size_t Common(const unsigned char* there, const unsigned char* here, size_t maxLength) {
        size_t length = 0;
        while (length + 8 <= maxLength) {
            std::uint64_t a, b;
            std::memcpy(&a, there + length, 8);
            std::memcpy(&b, here + length, 8);
            if (a != b) {
                break;  // the bytewise loop finds where, whatever the byte order
            }
            length += 8;
        }
        while (length < maxLength && there[length] == here[length]) {
            ++length;
        }
        return length;
    }
    std::uint32_t Hash3(size_t pos) const {
        const std::uint32_t key = (std::uint32_t{data_[pos]} << 16) |
                                  (std::uint32_t{data_[pos + 1]} << 8) | data_[pos + 2];
        return (key * 2654435761u) >> (32 - kHash3Bits);
    }
    std::uint32_t Hash4(size_t pos) const {
        std::uint32_t key;
        std::memcpy(&key, data_ + pos, 4);
        return (key * 2654435761u) >> (32 - kHashBits);
    }

    const unsigned char* data_;
    size_t size_;
    std::vector<std::int64_t> head3_;
    std::vector<std::int64_t> head4_;
    std::array<std::int64_t, kWindow> prev_{};
};

// Appends items to the output, opening a new flag byte before every eighth one.
class ItemWriter {
  public:
    explicit ItemWriter(std::string& out) : out_(out) {}

    void Literal(unsigned char byte) {
        Flag(true);
        out_.push_back(static_cast<char>(byte));
    }

    // A match copying `length` bytes that start `distance` bytes before output position `pos`.
    void Reference(size_t pos, size_t distance, size_t length) {
        Flag(false);
        const size_t ring = (kFirstWritePosition + pos - distance) & kRingMask;
        out_.push_back(static_cast<char>(ring & 0xFF));
        out_.push_back(static_cast<char>(((ring >> 4) & 0xF0) | (length - kMinMatch)));
    }

  private:
    void Flag(bool literal) {
        if (itemsInGroup_ == 8) {
            flagAt_ = out_.size();
            out_.push_back('\0');
            itemsInGroup_ = 0;
        }
        if (literal) {
            out_[flagAt_] = static_cast<char>(static_cast<unsigned char>(out_[flagAt_]) |
                                              (1u << itemsInGroup_));
        }
        ++itemsInGroup_;
    }

    std::string& out_;
    size_t flagAt_ = 0;
    int itemsInGroup_ = 8;
};

void AppendHeader(std::string& out, size_t length, char lastChar) {
    static constexpr char kMagic[] = {'S', 'Z', 'D', 'D', '\x88', '\xF0', '\x27', '\x33', 'A'};
    out.append(kMagic, sizeof kMagic);
    out.push_back(lastChar);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
}

}  // namespace

std::string CompressSzdd(std::string_view data, char lastChar) {
    if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("SZDD input longer than its header can describe");
    }
    std::string out;
    out.reserve(kHeaderSize + data.size() + data.size() / 8 + 1);
    AppendHeader(out, data.size(), lastChar);

    MatchFinder finder(data);
    ItemWriter writer(out);
    std::vector<std::uint8_t> longest(kBlock);
    std::vector<std::uint16_t> distance(kBlock);
    std::vector<std::uint32_t> cost(kBlock + 1);
    std::vector<std::uint8_t> choice(kBlock);

    for (size_t start = 0; start < data.size(); start += kBlock) {
        const size_t count = std::min(kBlock, data.size() - start);
        for (size_t i = 0; i < count; ++i) {
            const Match match = finder.FindAndInsert(start + i, std::min(kMaxMatch, count - i));
            longest[i] = static_cast<std::uint8_t>(match.length);
            distance[i] = static_cast<std::uint16_t>(match.distance);
        }
        // Cheapest encoding of the rest of the block from each position, back to front: every
        // length from 3 up to the longest match is available at the same distance.
        cost[count] = 0;
        for (size_t i = count; i-- > 0;) {
            std::uint32_t best = cost[i + 1] + kLiteralBits;
            std::uint8_t pick = 0;
            for (size_t length = kMinMatch; length <= longest[i]; ++length) {
                const std::uint32_t viaMatch = cost[i + length] + kMatchBits;
                if (viaMatch < best) {
                    best = viaMatch;
                    pick = static_cast<std::uint8_t>(length);
                }
            }
            cost[i] = best;
            choice[i] = pick;
        }
        for (size_t i = 0; i < count;) {
            if (choice[i] == 0) {
                writer.Literal(static_cast<unsigned char>(data[start + i]));
                ++i;
            } else {
                writer.Reference(start + i, distance[i], choice[i]);
                i += choice[i];
            }
        }
    }
    return out;
}

}  // namespace spisotek::webupdate
