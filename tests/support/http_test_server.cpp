/*
 * Runs a small threaded HTTP/1.1 server on the loopback address for tests. Start binds a port the
 * system chooses and spawns AcceptLoop. AcceptLoop hands each accepted socket to its own worker
 * thread running Serve, and the worker closes the socket when Serve returns, so every connection
 * carries one answer. Serve reads and parses the request and records it. It then answers with a
 * 401, a file from folder_, or the route set for the path. Routes, the expected Authorization
 * value, recorded requests and byte counts live behind mutex_, while stopping_ is read without the
 * lock so Stop can cut short answers that stall on purpose.
 */
#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace spisotek::testing {

namespace {

// Standard Base64 with '=' padding, turning three input bytes into four output characters. For a
// 7-byte input the groups are 3, 3 and 1, and the last group yields two characters plus "==", 12
// characters in all.
std::string Base64(const std::string& data) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        // Packs up to three bytes into the low 24 bits of v; bytes past the end stay zero, so the
        // shifts below still read defined bits.
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        if (i + 1 < data.size())
            v |= static_cast<unsigned char>(data[i + 1]) << 8;
        if (i + 2 < data.size())
            v |= static_cast<unsigned char>(data[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        // Output characters three and four come from data only when the second and third input
        // bytes exist; otherwise '=' keeps the length a multiple of four.
        out += i + 1 < data.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < data.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// Reason phrase for the status line; a status not listed here gets the generic word "Status", so
// any numeric status can still be sent.
const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Decodes %XX escapes into single bytes and copies everything else unchanged, '+' included. A '%'
// not followed by two hex digits is kept literally, so "%zz" stays as it is while "a%20b" becomes
// "a b".
std::string UrlDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

HttpTestServer::HttpTestServer(std::string folder) : folder_(std::move(folder)) {}

HttpTestServer::~HttpTestServer() {
    Stop();
}

// Binding port 0 lets the system pick a free port, which getsockname reads back into port_. The
// accept thread starts only after that, so Port and Url are valid once Start returned true. On any
// failure the socket is closed and listenFd_ reset to -1, which makes Stop return at once.
bool HttpTestServer::Start() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        return false;
    }
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

// Order matters. stopping_ is set first, so the accept loop and every Serve loop notice it within
// about 50 ms. Joining the accept thread before touching workers_ means no worker is added
// afterwards. The workers are swapped out under the lock but joined outside it, because each
// worker takes mutex_ itself while serving and would otherwise wait forever.
void HttpTestServer::Stop() {
    if (listenFd_ < 0) {
        return;
    }
    stopping_ = true;
    acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& worker : workers) {
        worker.join();
    }
}

std::string HttpTestServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpTestServer::SetRoute(const std::string& path, HttpRoute route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
}

void HttpTestServer::RequireBasicAuth(const std::string& user, const std::string& password) {
    std::lock_guard lock(mutex_);
    expectedAuthorization_ = "Basic " + Base64(user + ":" + password);
}

// Returns a copy, so the caller can inspect it while workers keep appending; it also holds
// requests that were then refused with 401.
std::vector<HttpRequest> HttpTestServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// The 50 ms poll timeout bounds how long a stop waits; a timeout, an interrupted poll or a failed
// accept just loops back to the stopping_ check.
void HttpTestServer::AcceptLoop() {
    while (!stopping_) {
        pollfd waiting{listenFd_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // workers_ is shared with Stop, which swaps it out; the lock keeps that swap from racing
        // this append.
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, fd] {
            Serve(fd);
            ::close(fd);
        });
    }
}

// Sleeps in 5 ms steps so a stop cuts the wait short, and returns false once stopping_ is seen,
// telling the caller to abandon the answer; 20 ms is about four steps.
bool HttpTestServer::SleepUnlessStopped(int milliseconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        if (stopping_) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stopping_;
}

// Keyed by the request path as received, query string included, because Serve counts under
// request.path rather than under the route path.
std::uint64_t HttpTestServer::BodyBytesSent(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = bodyBytesSent_.find(path);
    return found == bodyBytesSent_.end() ? 0 : found->second;
}

// Loops over partial sends until every byte is out. EINTR retries, while an error or a zero return
// reports false. MSG_NOSIGNAL turns a peer that already closed into an error return instead of a
// SIGPIPE that would end the test process.
bool HttpTestServer::SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// Reads until the blank line that ends the headers, capped at 64 KiB of head. Each 50 ms poll
// timeout rechecks stopping_, and a closed or failing socket ends the connection with no answer.
void HttpTestServer::Serve(int fd) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd waiting{fd, POLLIN, 0};
        int ready = ::poll(&waiting, 1, 50);
        if (stopping_ || head.size() > 65536) {
            return;
        }
        if (ready <= 0) {
            continue;
        }
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return;
        }
        head.append(buffer, static_cast<size_t>(got));
    }
    HttpRequest request;
    // The request line needs two spaces: "GET /a?b=1 HTTP/1.1" gives method "GET" and path
    // "/a?b=1". With fewer spaces the connection closes with no answer and nothing is recorded.
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    size_t sp1 = requestLine.find(' ');
    size_t sp2 = requestLine.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) {
        return;
    }
    request.method = requestLine.substr(0, sp1);
    request.path = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t pos = lineEnd + 2;
    // Parses header lines up to the empty one. Names are lower-cased and leading spaces of the
    // value dropped; a repeated header keeps its last value, and a line without a colon is
    // skipped.
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string::npos || end == pos) {
            break;
        }
        std::string line = head.substr(pos, end - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            size_t valueStart = line.find_first_not_of(' ', colon + 1);
            request.headers[name] = valueStart == std::string::npos ? "" : line.substr(valueStart);
        }
        pos = end + 2;
    }
    if (auto length = request.headers.find("content-length"); length != request.headers.end()) {
        // The announced length is capped at 1 MiB, so "Content-Length: 5000000" waits for only
        // 1048576 bytes, and a non-numeric value reads as 0. Bytes already read past the head
        // start the body.
        const size_t wanted =
            std::min<size_t>(std::strtoul(length->second.c_str(), nullptr, 10), size_t{1} << 20);
        request.body = head.substr(head.find("\r\n\r\n") + 4);
        while (request.body.size() < wanted) {
            pollfd waiting{fd, POLLIN, 0};
            int ready = ::poll(&waiting, 1, 50);
            if (stopping_) {
                return;
            }
            if (ready <= 0) {
                continue;
            }
            ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            // A peer that closes early leaves a short body, which is still recorded and answered.
            if (got <= 0) {
                break;
            }
            request.body.append(buffer, static_cast<size_t>(got));
        }
        // Drops anything read beyond the announced length, such as the start of a pipelined second
        // request.
        request.body.resize(std::min(request.body.size(), wanted));
    }

    std::optional<HttpRoute> route;
    std::optional<std::string> expected;
    {
        // One lock both records the request and copies the route and the expected credentials, so
        // a SetRoute running at the same time is seen whole or not at all. The query is stripped
        // for the lookup, so "/a?x=1" uses the route of "/a".
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        std::string routePath = request.path.substr(0, request.path.find('?'));
        if (auto it = routes_.find(routePath); it != routes_.end()) {
            route = it->second;
        }
        expected = expectedAuthorization_;
    }
    const bool head_only = request.method == "HEAD";

    // The header must equal "Basic " plus the encoded pair exactly. The check comes before both
    // routes and files, so neither is served without it.
    if (expected) {
        auto it = request.headers.find("authorization");
        if (it == request.headers.end() || it->second != *expected) {
            std::string answer =
                "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"update\"\r\n"
                "Content-Length: 12\r\nConnection: close\r\n\r\nUnauthorized";
            SendAll(fd, answer.data(), answer.size());
            return;
        }
    }

    if (!route) {
        // Folder: the path below the folder, never above it.
        std::string path = UrlDecode(request.path.substr(0, request.path.find('?')));
        bool safe = !folder_.empty() && path.find("..") == std::string::npos;
        int file = -1;
        struct stat info {};
        if (safe) {
            file = ::open((folder_ + path).c_str(), O_RDONLY | O_CLOEXEC);
        }
        // Directories and other non-regular files also answer 404, and a descriptor already opened
        // is closed first.
        if (file < 0 || ::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
            if (file >= 0) {
                ::close(file);
            }
            std::string answer =
                "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nNot Found";
            SendAll(fd, answer.data(), answer.size());
            return;
        }
        std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
            "Content-Length: " +
            std::to_string(info.st_size) + "\r\nConnection: close\r\n\r\n";
        // sendfile advances offset itself, so the loop resumes where a partial transfer stopped.
        // HEAD gets the headers with the file's length and no body.
        if (SendAll(fd, answer.data(), answer.size()) && !head_only) {
            off_t offset = 0;
            while (offset < info.st_size && !stopping_) {
                ssize_t sent =
                    ::sendfile(fd, file, &offset, static_cast<size_t>(info.st_size - offset));
                if (sent < 0 && errno == EINTR) {
                    continue;
                }
                if (sent <= 0) {
                    break;
                }
            }
        }
        ::close(file);
        return;
    }

    if (route->delayBeforeHeadersMs > 0 && !SleepUnlessStopped(route->delayBeforeHeadersMs)) {
        return;
    }
    std::string answer =
        "HTTP/1.1 " + std::to_string(route->status) + " " + Reason(route->status) + "\r\n";
    // claimedLength wins even when sendContentLength is false. A generated body announces
    // generatedLength; otherwise the real body size is sent unless sendContentLength is off, which
    // leaves the client reading until close.
    if (route->claimedLength) {
        answer += "Content-Length: " + std::to_string(*route->claimedLength) + "\r\n";
    } else if (route->generatedLength > 0 && route->sendContentLength) {
        answer += "Content-Length: " + std::to_string(route->generatedLength) + "\r\n";
    } else if (route->sendContentLength) {
        answer += "Content-Length: " + std::to_string(route->body.size()) + "\r\n";
    }
    for (const auto& [name, value] : route->extraHeaders) {
        answer += name + ": " + value + "\r\n";
    }
    answer += "Connection: close\r\n\r\n";
    // A failed header send or a HEAD request ends here, before any body.
    if (!SendAll(fd, answer.data(), answer.size()) || head_only) {
        return;
    }
    if (route->generatedLength > 0) {
        // Sent piece by piece until the client stops taking it; what it took is counted.
        const std::string piece(65536, 'x');
        // Each successful send adds its byte count to bodyBytesSent_ at once, so the total
        // reflects what the kernel accepted even if the client stops reading partway. The count
        // stops growing once this loop ends, which Stop waits for by joining the worker.
        for (std::uint64_t sent = 0; sent < route->generatedLength && !stopping_;) {
            const size_t size = static_cast<size_t>(
                std::min<std::uint64_t>(piece.size(), route->generatedLength - sent));
            const ssize_t done = ::send(fd, piece.data(), size, MSG_NOSIGNAL);
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done <= 0) {
                break;
            }
            sent += static_cast<std::uint64_t>(done);
            std::lock_guard<std::mutex> lock(mutex_);
            bodyBytesSent_[request.path] += static_cast<std::uint64_t>(done);
        }
        return;
    }
    size_t toSend = route->body.size();
    if (route->breakAfter) {
        // breakAfter 3 on a 10-byte body sends only its first 3 bytes.
        toSend = std::min(toSend, *route->breakAfter);
    }
    // chunkSize 0 sends everything in one piece, and the max with 1 keeps chunk positive. Example:
    // a 10-byte body with chunkSize 4 goes out as 4, 4 and 2 bytes, with chunkDelayMs between
    // pieces but none after the last.
    size_t chunk = route->chunkSize > 0 ? route->chunkSize : std::max<size_t>(toSend, 1);
    for (size_t sent = 0; sent < toSend;) {
        size_t piece = std::min(chunk, toSend - sent);
        if (!SendAll(fd, route->body.data() + sent, piece)) {
            return;
        }
        sent += piece;
        if (sent < toSend && route->chunkDelayMs > 0 && !SleepUnlessStopped(route->chunkDelayMs)) {
            return;
        }
    }
    // Holds the connection open and silent until Stop; the socket is closed only after Serve
    // returns.
    if (route->stallAfterBody) {
        while (SleepUnlessStopped(50)) {
        }
        return;
    }
    // The close itself happens in the worker after Serve returns, and a zero linger time on this
    // socket turns that close into a reset.
    if (route->breakAfter) {
        // Broken off: a reset, not an orderly end of the body.
        linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
}

}  // namespace spisotek::testing
