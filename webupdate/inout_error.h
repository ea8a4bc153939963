// The one error type the update subsystem raises: an input or output failure
// of a temp file, a transferred file or the log file. The engine, its
// transfers and the helper raise it alike; everything else they report as
// numbered statuses and result codes.
#pragma once

#include <stdexcept>
#include <string>

namespace spisotek::webupdate {

// Carries the system's error number and the file concerned. Copyable; what()
// is "I/O error <code>: <path>".
class InOutError : public std::runtime_error {
  public:
    InOutError(int code, const std::string& path)
        : std::runtime_error("I/O error " + std::to_string(code) + ": " + path),
          code_(code),
          path_(path) {}

    int Code() const { return code_; }
    const std::string& Path() const { return path_; }

  private:
    int code_;
    std::string path_;
};

}  // namespace spisotek::webupdate
