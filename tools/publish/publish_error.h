#pragma once

#include <stdexcept>
#include <string>

namespace spisotek::publish {

// Every failure of a publication leaves the publisher as this error. what() is the text for the
// operator (UTF-8): the file concerned and the reason. When it is thrown, the site that was
// served before is still served unchanged.
class PublishError : public std::runtime_error {
  public:
    explicit PublishError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace spisotek::publish
