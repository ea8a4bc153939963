#pragma once

// The SZDD ("compress") writer: the single-file LZ format that the client's expansion reads
// (ExpandCompressedFile) and that the classic DOS and Windows compress tools write.
//
// The format: a 14-byte header ("SZDD", 88 F0 27 33, the mode letter 'A', the character the
// file name lost to its trailing "_", the expanded length as 32-bit little-endian), then groups
// of one flag byte and up to eight items. A set flag bit (lowest bit first) is a literal byte;
// a clear one is a two-byte back reference into a 4096-byte ring buffer that starts filled
// with spaces and is written from position 4096 - 16: the ring position in 12 bits (low eight
// in the first byte, high four in the top of the second) and the length 3..18 in the low four
// bits of the second byte, stored as length - 3.
//
// Used by the build (the embedded updater helper) and by the operator's publisher, both of
// which ship what it writes to every client, so its output is checked against libmspack and
// the classic tools' expansion in the tests.

#include <string>
#include <string_view>

namespace spisotek::webupdate {

// The whole compressed file for `data`; `lastChar` is stored as the character the expanded
// name ends with (the classic tools store the last character of the original name, which the
// compressed name replaces by "_"). Input longer than 4 GiB - 1 cannot be described by the
// header and throws std::length_error. Never fails otherwise.
std::string CompressSzdd(std::string_view data, char lastChar);

}  // namespace spisotek::webupdate
