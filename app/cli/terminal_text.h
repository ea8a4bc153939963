// Text that came from an update server, made safe to print on a terminal.
//
// A terminal obeys control characters: an escape sequence in a description
// can clear the screen and draw fake text, set the clipboard or the window
// title; a bare carriage return overwrites what was printed. So every
// control character (C0 but the line breaks and tab that are allowed, DEL,
// and the C1 range, where Windows-1250's five unassigned bytes land) is
// shown as a visible escape (\x1b) instead; letters, Polish ones included,
// pass unchanged.
#pragma once

#include <string>
#include <string_view>

namespace spisotek::cli {

enum class LineBreaks {
    kKeep,    // CR LF, LF and a lone CR become one "\n"; tab stays
    kEscape,  // one line (file names, the progress line): breaks and tab escaped too
};

// Windows-1250 bytes in, UTF-8 out.
std::string TerminalText(std::string_view cp1250, LineBreaks breaks);

}  // namespace spisotek::cli
