// Shared pieces of the webupdate tests: a temp folder that is removed
// afterwards, file writing, and a clock fixed at a given moment.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"
#include "webupdate/format/civil_time.h"
#include "webupdate/os/clock.h"

namespace spisotek::webupdate::testing {

using spisotek::testing::TempDir;

// Writes the bytes exactly as given in binary mode, replacing any earlier contents.
inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using format::CivilTime;

// Returns the same moment on every call, so time-dependent output can be compared exactly;
// separators default to '/' and ':'.
class FixedClock final : public os::Clock {
  public:
    FixedClock(CivilTime now, char dateSeparator = '/', char timeSeparator = ':')
        : now_(now), dateSeparator_(dateSeparator), timeSeparator_(timeSeparator) {}
    CivilTime Now() const override { return now_; }
    char DateSeparator() const override { return dateSeparator_; }
    char TimeSeparator() const override { return timeSeparator_; }

  private:
    CivilTime now_;
    char dateSeparator_;
    char timeSeparator_;
};

// Switches the working folder for one test and back.
class WorkingFolder {
  public:
    // The previous folder is saved before switching; if the switch throws, no object exists and
    // nothing is restored.
    explicit WorkingFolder(const std::string& path) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    // Uses the error_code overload, so returning to the old folder never throws from the
    // destructor; a failure is ignored.
    ~WorkingFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

  private:
    std::filesystem::path previous_;
};

// Hour, minute and second default to zero, so a call with just the date gives midnight of that
// day.
inline CivilTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return format::MakeCivilTime(format::CivilFields{year, month, day, hour, minute, second});
}

}  // namespace spisotek::webupdate::testing
