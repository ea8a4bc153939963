#pragma once

#include <functional>
#include <string>

namespace spisotek::webupdate::transfer {

enum class PostOutcome {
    kSent,               // the request went out; the answer (maybe cut short) is kept
    kCannotConnect,      // the server could not be named, found or reached
    kCannotOpenRequest,  // the request could not be made or sent
};

struct PostResult {
    PostOutcome outcome = PostOutcome::kSent;
    std::string response;
};

// One HTTP POST of a form ("Content-Type: application/x-www-form-urlencoded")
// to `object` on `server` (a host name, with ":port" when not 80). The answer
// is read in blocks of 4096 bytes, `beforeBlock` running before each; reading
// stops at the end or at the first failed read. Blocks the caller's thread;
// gives up on a server that stays silent (the transfers' time-outs).
PostResult PostForm(const std::string& server, const std::string& object, const std::string& agent,
                    const std::string& data, const std::function<void()>& beforeBlock);

}  // namespace spisotek::webupdate::transfer
