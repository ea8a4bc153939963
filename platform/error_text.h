// What an error says, as the window and the terminal show it.
//
// Error texts mix file names (UTF-8, as the system gives them) with data
// values (Windows-1250 bytes from the directory files); one rule turns
// either into UTF-8 for display.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace spisotek::platform {

// The text unchanged when it is valid UTF-8, otherwise decoded from
// Windows-1250.
std::string ErrorTextToUtf8(std::string_view what);

// ErrorTextToUtf8 of the exception's what().
std::string ExceptionText(const std::exception& error);

// The system's text for an error number (errno), the one way the program
// turns one into words.
std::string SystemErrorText(int code);

}  // namespace spisotek::platform
