#pragma once

#include <string>
#include <string_view>

#include "tools/publish/publication.h"

namespace spisotek::publish {

// The control file for a publication: Windows-1250 text with CR LF line ends, written so that
// the engine's profile reader gives back every value exactly (values that would lose blanks
// or quotes to the reader are quoted). Throws PublishError for a value no control file can
// carry (a line break, more than the reader's 2047 characters).
std::string ControlFileText(const Publication& publication);

// A value as it must stand after "key=" to be read back as `value`.
std::string ProfileValue(std::string_view value, std::string_view what);

// Operator text (UTF-8) as Windows-1250; throws PublishError naming `what` when the text is
// not UTF-8 or holds a character Windows-1250 cannot write.
std::string Utf8ToCp1250Strict(std::string_view text, std::string_view what);

// Whether the bytes are valid UTF-8 with at least one character beyond ASCII.
bool LooksLikeUtf8Text(std::string_view text);

}  // namespace spisotek::publish
