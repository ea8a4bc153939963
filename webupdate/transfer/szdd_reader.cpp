#include "webupdate/transfer/szdd_reader.h"

#include <cstring>
#include <vector>

namespace spisotek::webupdate::transfer {

namespace {

constexpr unsigned char kMagic[8] = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33};
constexpr size_t kHeaderSize = 14;
constexpr size_t kWindow = 4096;
constexpr size_t kFirstWritePosition = kWindow - 16;
constexpr size_t kMaxMatch = 18;
constexpr size_t kChunk = size_t{1} << 20;
// One group of eight items writes at most this much past the point where it starts.
constexpr size_t kGroupMost = 8 * kMaxMatch;

}  // namespace

bool ReadSzddHeader(std::string_view file, SzddHeader& header) {
    if (file.size() < kHeaderSize || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    header.storedChar = file[9];
    header.length = std::uint32_t{bytes[10]} | (std::uint32_t{bytes[11]} << 8) |
                    (std::uint32_t{bytes[12]} << 16) | (std::uint32_t{bytes[13]} << 24);
    return true;
}

SzddDecodeResult DecodeSzdd(std::string_view file,
                            const std::function<bool(const char*, std::size_t)>& write) {
    SzddHeader header;
    if (!ReadSzddHeader(file, header)) {
        return SzddDecodeResult::kNotSzdd;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(file.data()) + kHeaderSize;
    const auto* end = reinterpret_cast<const unsigned char*>(file.data()) + file.size();

    // The window before the first byte holds spaces; after that the last 4096 bytes written
    // always lie right before `out`, so a reference is a plain look back.
    std::vector<unsigned char> buffer(kWindow + kChunk + kGroupMost);
    std::memset(buffer.data(), ' ', kWindow);
    unsigned char* const chunkStart = buffer.data() + kWindow;
    unsigned char* out = chunkStart;
    std::uint64_t produced = 0;
    const std::uint64_t length = header.length;

    auto flush = [&]() {
        const size_t size = static_cast<size_t>(out - chunkStart);
        if (size > 0 && !write(reinterpret_cast<const char*>(chunkStart), size)) {
            return false;
        }
        std::memmove(buffer.data(), out - kWindow, kWindow);
        out = chunkStart;
        return true;
    };

    while (in < end) {
        if (out + kGroupMost > buffer.data() + buffer.size() && !flush()) {
            return SzddDecodeResult::kWriteFailed;
        }
        unsigned flags = *in++;
        for (int item = 0; item < 8 && in < end; ++item, flags >>= 1) {
            if (flags & 1) {
                if (produced == length) {
                    return SzddDecodeResult::kCorrupt;
                }
                *out++ = *in++;
                ++produced;
                continue;
            }
            if (end - in < 2) {
                in = end;  // half a reference: the classic expansion stops there too
                break;
            }
            const size_t ring = in[0] | ((in[1] & 0xF0u) << 4);
            const size_t count = (in[1] & 0x0Fu) + 3;
            in += 2;
            if (produced + count > length) {
                return SzddDecodeResult::kCorrupt;
            }
            // How far back the ring position lies from the one being written; 0 is a whole
            // window back.
            const size_t writing = (kFirstWritePosition + produced) & (kWindow - 1);
            size_t distance = (writing - ring) & (kWindow - 1);
            if (distance == 0) {
                distance = kWindow;
            }
            const unsigned char* from = out - distance;
            if (distance >= kMaxMatch) {
                std::memcpy(out, from, kMaxMatch);  // the bytes past `count` are written over
            } else {
                for (size_t i = 0; i < count; ++i) {
                    out[i] = from[i];  // overlapping: each byte may repeat one just written
                }
            }
            out += count;
            produced += count;
        }
    }
    // Short of the declared length: the system's expansion would keep the short result, but a
    // download cut short must never install, so it is refused on purpose.
    if (produced != length) {
        return SzddDecodeResult::kCorrupt;
    }
    const size_t rest = static_cast<size_t>(out - chunkStart);
    if (rest > 0 && !write(reinterpret_cast<const char*>(chunkStart), rest)) {
        return SzddDecodeResult::kWriteFailed;
    }
    return SzddDecodeResult::kDecoded;
}

}  // namespace spisotek::webupdate::transfer
