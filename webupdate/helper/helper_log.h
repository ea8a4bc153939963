// The updater helper's lines in the update log: the local date and time as
// the engine writes them (day, month, four-digit year, hours, minutes and
// seconds with the system's separators), " : " and the message, appended to
// "WUPDATE.LOG" in the data folder, which is opened and closed per line.
#pragma once

#include <string>

#include "webupdate/os/clock.h"
#include "webupdate/os/file_system.h"

namespace spisotek::webupdate::helper {

// Borrows the clock and the file system, which must outlive the log. Writing never throws: a log
// that cannot be written (a read-only program folder) must not stop the
// helper from putting files in place.
class HelperLog {
  public:
    HelperLog(bool enabled, const os::Clock& clock, os::FileSystem& fs, std::string fileName)
        : enabled_(enabled), clock_(clock), fs_(fs), fileName_(std::move(fileName)) {}

    bool Enabled() const { return enabled_; }
    // Nothing when logging is off.
    void Write(const std::string& message) const;

  private:
    bool enabled_;
    const os::Clock& clock_;
    os::FileSystem& fs_;
    std::string fileName_;
};

}  // namespace spisotek::webupdate::helper
