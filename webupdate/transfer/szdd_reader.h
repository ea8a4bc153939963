#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace spisotek::webupdate::transfer {

enum class SzddDecodeResult {
    kDecoded,      // every byte the header declares, and nothing more, was written
    kNotSzdd,      // no SZDD header
    kCorrupt,      // the data decodes to more or fewer bytes than the header declares
    kWriteFailed,  // `write` refused a piece
};

struct SzddHeader {
    char storedChar = '\0';  // the character the expanded name ends with ('\0': none)
    std::uint32_t length = 0;
};

// Reads the 14-byte header of an SZDD file ("SZDD" 88 F0 27 33, mode, character, length).
bool ReadSzddHeader(std::string_view file, SzddHeader& header);

// Expands a whole SZDD file held in memory, handing the output to `write` in pieces of up to a
// megabyte. The result matches what the classic expansion gives for the same bytes: the data
// is decoded to its end (an item cut short by the end of the data adds nothing) and must then
// come to exactly the declared length. The client expands every update file this way; it
// decodes into one linear buffer instead of a ring, which makes it several times faster than a
// byte-at-a-time ring decoder.
SzddDecodeResult DecodeSzdd(std::string_view file,
                            const std::function<bool(const char*, std::size_t)>& write);

}  // namespace spisotek::webupdate::transfer
