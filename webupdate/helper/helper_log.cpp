#include "webupdate/helper/helper_log.h"

#include "webupdate/inout_error.h"
#include "webupdate/status_messages.h"

namespace spisotek::webupdate::helper {

void HelperLog::Write(const std::string& message) const {
    if (!enabled_) {
        return;
    }
    std::string line = FormatLogTime(clock_.Now(), clock_.DateSeparator(), clock_.TimeSeparator());
    line += " : ";
    line += message;
    try {
        AppendLogLine(fs_, fileName_, line);
    } catch (const InOutError&) {
        // Nobody could be told; the files still go into place.
    }
}

}  // namespace spisotek::webupdate::helper
