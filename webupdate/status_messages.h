// The numbered messages of the update engine's status reports and prompts,
// and the shape of a status line in the update log.
#pragma once

#include <string>
#include <string_view>

#include "webupdate/format/civil_time.h"
#include "webupdate/os/file_system.h"

namespace spisotek::webupdate {

// Message numbers (prompts 909 to 911 included) are named in status_codes.h.

// The text of message `number`; empty for a number without text.
std::string_view StatusMessageText(int number);

// The message with `text` put in place of its first "%s"; `text` is taken as
// it stands, a "%" in it included. Messages without "%s" ignore `text`.
std::string FormatStatusMessage(int number, std::string_view text);

// "dd/mm/yyyy hh:nn:ss : [N] message (Status:S) (Error:E)" with the given
// separators in place of "/" and ":" in the date and time.
std::string FormatLogLine(format::CivilTime now, char dateSeparator, char timeSeparator, int number,
                          std::string_view message, int statusCode, int errCode);

// "dd/mm/yyyy hh:nn:ss" with the given separators in place of "/" and ":":
// how every line of the update log begins, the engine's and the helper's.
std::string FormatLogTime(format::CivilTime now, char dateSeparator, char timeSeparator);

// Appends `line` and CR LF to the file, creating it when missing; the file is
// opened and closed for this one line. Throws InOutError when the file can be
// neither opened nor created, or the line cannot be written.
void AppendLogLine(os::FileSystem& fs, const std::string& fileName, std::string_view line);

}  // namespace spisotek::webupdate
