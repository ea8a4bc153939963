/*
 * Runs a real nginx as a child process for tests, configured from the repository's deploy server
 * blocks rather than a hand-written one. A server is built either for a site folder or as an edge
 * that proxies to an origin's port. SetBasicAuth, SetTls and SetControlLifetime must come before
 * Start, because WriteConfiguration reads them when it adapts the template and writes nginx.conf,
 * htpasswd and every temp and log path under workDir_. Start picks loopback ports, forks and execs
 * nginx, polls until the ports accept, and sorts failures into unavailable, broken template or
 * port clash, retrying only the last. The access log is written in a custom format and parsed back
 * for assertions.
 */
#include "support/nginx_server.h"

#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace spisotek::testing {

// Adds read and search permission for others. When the test runs as root, nginx runs as nobody and
// would otherwise be denied the folder.
void OpenToNginx(const std::string& folder) {
    std::filesystem::permissions(
        folder, std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
        std::filesystem::perm_options::add);
}

namespace {

// User and group id the child drops to when the test runs as root.
constexpr uid_t kNobody = 65534;

// Reads the whole file as bytes; a missing file yields an empty string, which Start's error checks
// treat as no message.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns the first executable nginx among the usual install paths, or empty when none exists,
// which Start reports as unavailable.
std::string FindNginx() {
    for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"}) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    return {};
}

// Lets the system choose a free loopback port and releases it at once, returning 0 if binding
// fails. Another process may take the port before nginx binds it, which Start detects and retries.
std::uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// True when a TCP connect to the loopback port succeeds, meaning something is listening there.
bool Accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Replaces the one occurrence of `from`; false when there is none.
bool ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at == std::string::npos) {
        return false;
    }
    text.replace(at, from.size(), to);
    return true;
}

// Replaces every occurrence of `from`; how many there were.
int ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    int count = 0;
    // The next search starts after the inserted text, so a replacement that contains `from` is not
    // replaced again. Replacing "a" with "aa" in "a" gives "aa" and counts 1.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        ++count;
    }
    return count;
}

}  // namespace

NginxServer::NginxServer(std::string siteDir, std::string workDir)
    : siteDir_(std::move(siteDir)), workDir_(std::move(workDir)) {}

// An edge has no site folder. A non-zero originPort_ is what makes WriteConfiguration use the edge
// template.
NginxServer::NginxServer(EdgeOf origin, std::string workDir)
    : workDir_(std::move(workDir)), originPort_(origin.originPort) {}

NginxServer::~NginxServer() {
    Stop();
}

void NginxServer::SetBasicAuth(std::vector<std::pair<std::string, std::string>> users) {
    users_ = std::move(users);
}

void NginxServer::SetTls(std::string certificate, std::string key, std::string extraLines) {
    certificate_ = std::move(certificate);
    key_ = std::move(key);
    tlsExtraLines_ = std::move(extraLines);
}

// Sends a raw HTTP/1.0 request, so nginx closes the connection after answering, and reads until
// that close. Returns status line, headers and body together, or an empty string when the connect
// or the write fails.
std::string NginxServer::Get(const std::string& path) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t got = 0;
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
                answer.append(buffer, static_cast<size_t>(got));
            }
        }
    }
    ::close(fd);
    return answer;
}

void NginxServer::SetControlLifetime(std::string lifetime) {
    controlLifetime_ = std::move(lifetime);
}

std::string NginxServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string NginxServer::TlsUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(tlsPort_) + path;
}

// Each adaptation is a chain of exact text replacements joined by &&, so the first missing line
// stops the rest and leaves adapted false, with reason naming the expected lines. The template is
// read from the source tree, so a change to the deploy file is tested directly.
NginxServer::StartResult NginxServer::WriteConfiguration(std::string& reason) const {
    const std::string htpasswd = workDir_ + "/htpasswd";
    const std::string listen = "listen 127.0.0.1:" + std::to_string(port_) + ";";
    std::string block;
    bool adapted = false;
    if (originPort_ == 0) {
        block = ReadText(std::string(SPISOTEK_SOURCE_DIR) + "/deploy/nginx/spisotek.conf");
        adapted = ReplaceOnce(block, "listen 80;", listen) &&
                  ReplaceOnce(block, "root /srv/spisotek;", "root " + siteDir_ + ";");
        if (!adapted) {
            reason =
                "deploy/nginx/spisotek.conf lacks a line the test adapts (listen 80, root "
                "/srv/spisotek)";
        }
    } else {
        block = ReadText(std::string(SPISOTEK_SOURCE_DIR) + "/deploy/nginx/spisotek-edge.conf");
        // The edge template must contain exactly two proxy_cache_valid 200 1s lines; one more or
        // one fewer counts as a broken template.
        adapted = ReplaceOnce(block, "listen 80;", listen) &&
                  ReplaceOnce(block, "server aktualizacje.example.pl:80;",
                              "server 127.0.0.1:" + std::to_string(originPort_) + ";") &&
                  ReplaceOnce(block, "proxy_cache_path /var/cache/nginx/spisotek ",
                              "proxy_cache_path " + workDir_ + "/cache ") &&
                  ReplaceAll(block, "proxy_cache_valid 200 1s;",
                             "proxy_cache_valid 200 " + controlLifetime_ + ";") == 2;
        if (!adapted) {
            reason =
                "deploy/nginx/spisotek-edge.conf lacks a line the test adapts (listen 80, the "
                "origin's server line, proxy_cache_path /var/cache/nginx/spisotek, the control "
                "file's and its signature's proxy_cache_valid 200 1s)";
        }
    }
    // Basic auth is enabled by uncommenting the template's own two auth lines and pointing the
    // user file at the generated htpasswd.
    if (adapted && !users_.empty()) {
        adapted = ReplaceOnce(block, "#auth_basic \"Spisotek\";", "auth_basic \"Spisotek\";") &&
                  ReplaceOnce(block, "#auth_basic_user_file /etc/nginx/spisotek.htpasswd;",
                              "auth_basic_user_file " + htpasswd + ";");
        if (!adapted) {
            reason = "the server block lacks the commented auth_basic lines the test adapts";
        }
    }
    if (adapted && !certificate_.empty()) {
        // The commented HTTPS server between its marks, each line with one "#" removed, as
        // the operator is told to do.
        const std::string begin = "# ---- HTTPS server:";
        const std::string end = "# ---- end of the HTTPS server ----";
        const auto from = block.find(begin);
        const auto to = block.find(end);
        adapted = from != std::string::npos && to != std::string::npos && from < to;
        std::string tls;
        // Takes the lines after the begin mark's line and before the end mark, and strips one
        // leading '#' from each. It then substitutes the loopback TLS port, the given certificate
        // and key, and the site folder.
        if (adapted) {
            std::istringstream lines(
                block.substr(block.find('\n', from) + 1, to - block.find('\n', from) - 1));
            for (std::string line; std::getline(lines, line);) {
                tls += (line.rfind('#', 0) == 0 ? line.substr(1) : line) + "\n";
            }
            adapted = ReplaceOnce(tls, "listen 443 ssl;",
                                  "listen 127.0.0.1:" + std::to_string(tlsPort_) + " ssl;") &&
                      ReplaceOnce(tls,
                                  "ssl_certificate "
                                  "/etc/letsencrypt/live/aktualizacje.example.pl/fullchain.pem;",
                                  "ssl_certificate " + certificate_ + ";") &&
                      ReplaceOnce(tls,
                                  "ssl_certificate_key "
                                  "/etc/letsencrypt/live/aktualizacje.example.pl/privkey.pem;",
                                  "ssl_certificate_key " + key_ + ";") &&
                      ReplaceOnce(tls, "root /srv/spisotek;", "root " + siteDir_ + ";");
            // Extra lines go in before the last '}' so they land inside the HTTPS server block.
            // Each {PLAIN_PORT} becomes the plain port, so with port_ 40000 it reads 40000; the 12
            // is the placeholder's length.
            const auto last = tls.rfind('}');
            adapted = adapted && last != std::string::npos;
            if (adapted) {
                std::string extra = tlsExtraLines_;
                for (auto at = extra.find("{PLAIN_PORT}"); at != std::string::npos;
                     at = extra.find("{PLAIN_PORT}")) {
                    extra.replace(at, 12, std::to_string(port_));
                }
                tls.insert(last, extra + "\n");
                block += tls;
            }
        }
        if (!adapted) {
            reason =
                "deploy/nginx/spisotek.conf lacks the commented HTTPS server the test adapts "
                "(between its marks, with its listen, ssl_certificate, ssl_certificate_key and "
                "root lines)";
        }
    }
    if (!adapted) {
        return StartResult::kTemplateBroken;
    }
    // Written even with no users, as an empty file. Passwords use the {PLAIN} scheme, so no
    // hashing is needed.
    std::ofstream users(htpasswd);
    for (const auto& [name, password] : users_) {
        users << name << ":{PLAIN}" << password << "\n";
    }
    const std::string& w = workDir_;
    // daemon off and master_process off keep nginx as the forked process itself, so Stop's signal
    // and waitpid reach the server. Every temp path and log points into workDir_, so no system
    // directories are needed. The log format gives user, quoted request, status, cache status and
    // body bytes, the order AccessLog parses.
    std::ofstream(w + "/nginx.conf")
        << "daemon off;\nmaster_process off;\npid " << w << "/nginx.pid;\n"
        << "error_log " << w << "/error.log info;\n"
        << "events { worker_connections 1024; }\n"
        << "http {\n"
        << "  client_body_temp_path " << w << "/body;\n"
        << "  proxy_temp_path " << w << "/proxy;\n"
        << "  fastcgi_temp_path " << w << "/fastcgi;\n"
        << "  uwsgi_temp_path " << w << "/uwsgi;\n"
        << "  scgi_temp_path " << w << "/scgi;\n"
        << "  log_format spisotek '$remote_user \"$request\" $status $upstream_cache_status "
           "$body_bytes_sent';\n"
        << "  access_log " << w << "/access.log spisotek;\n"
        << block << "}\n";
    return StartResult::kStarted;
}

NginxServer::StartResult NginxServer::Start(std::string& reason) {
    const std::string nginx = FindNginx();
    if (nginx.empty()) {
        reason = "nginx is not installed (Debian package nginx-light)";
        return StartResult::kUnavailable;
    }
    // As root, workDir_ is handed to nobody, because the child drops to that user before exec and
    // must still write its logs, pid and temp files there.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot && ::chown(workDir_.c_str(), kNobody, kNobody) != 0) {
        reason = "cannot hand " + workDir_ + " to the user nobody";
        return StartResult::kUnavailable;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Started again, a server keeps its address: clients and an edge still name it.
        if (attempt > 0 || port_ == 0) {
            port_ = FreePort();
        }
        // The TLS port must differ from the plain port; both are picked again on each retry after
        // a clash.
        if (!certificate_.empty() && (attempt > 0 || tlsPort_ == 0)) {
            tlsPort_ = FreePort();
            while (tlsPort_ == port_) {
                tlsPort_ = FreePort();
            }
        }
        const StartResult written = WriteConfiguration(reason);
        if (written != StartResult::kStarted) {
            return written;
        }
        ::unlink((workDir_ + "/error.log").c_str());
        pid_ = ::fork();
        if (pid_ == 0) {
            // Drops groups, then group, then user, because after setuid the process could no
            // longer change its group. Distinct exit codes set a failed privilege drop apart from
            // a failed exec.
            if (asRoot && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
                           ::setuid(kNobody) != 0)) {
                ::_exit(125);
            }
            const std::string conf = workDir_ + "/nginx.conf";
            const std::string log = workDir_ + "/error.log";
            const std::string out = workDir_ + "/stderr.log";
            // nginx's startup messages on stderr go to stderr.log, which is read back below
            // together with the error log.
            std::freopen(out.c_str(), "w", stderr);
            ::execl(nginx.c_str(), nginx.c_str(), "-p", workDir_.c_str(), "-c", conf.c_str(), "-e",
                    log.c_str(), static_cast<char*>(nullptr));
            ::_exit(126);
        }
        // Polls up to 200 times at 25 ms, about 5 s, until every configured port accepts. A child
        // that has already exited is reaped and ends the wait early.
        for (int wait = 0; wait < 200; ++wait) {
            if (Accepts(port_) && (tlsPort_ == 0 || Accepts(tlsPort_))) {
                return StartResult::kStarted;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        const std::string errors =
            ReadText(workDir_ + "/error.log") + ReadText(workDir_ + "/stderr.log");
        // Returns at once when the child was already reaped above; otherwise it ends the still
        // running process before the errors are judged.
        Stop();
        // A configuration nginx refuses is the server block's fault, not the machine's.
        if (errors.find(workDir_ + "/nginx.conf:") != std::string::npos) {
            reason = "nginx refused the configuration: " + errors;
            return StartResult::kTemplateBroken;
        }
        // Another process may have taken the port in between: try another one.
        if (errors.find("Address already in use") == std::string::npos) {
            // Any other failure, a timeout with a running process included, is reported as
            // unavailable.
            reason = "nginx did not start: " + (errors.empty() ? "no message" : errors);
            return StartResult::kUnavailable;
        }
    }
    // Reached only after five attempts that all hit an address already in use.
    reason = "no free port for nginx";
    return StartResult::kUnavailable;
}

// Asks for a clean exit with SIGTERM and waits up to 200 times 10 ms, about 2 s, then kills and
// reaps the process. Setting pid_ to -1 makes later calls return at once.
void NginxServer::Stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    for (int wait = 0; wait < 200; ++wait) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// Parses lines of the custom format. For `- "GET /a HTTP/1.1" 200 HIT 10` the user is "-", the
// method GET, the path /a, the status 200, the cache HIT and the bytes 10. The user is the text
// before the space in front of the first quote, and lines without two quotes are skipped.
std::vector<NginxServer::Access> NginxServer::AccessLog() const {
    std::vector<Access> entries;
    std::istringstream lines(ReadText(workDir_ + "/access.log"));
    std::string line;
    while (std::getline(lines, line)) {
        // user "METHOD path HTTP/1.1" status
        Access access;
        const auto quote = line.find('"');
        const auto close = line.rfind('"');
        if (quote == std::string::npos || close <= quote) {
            continue;
        }
        access.user = line.substr(0, quote > 0 ? quote - 1 : 0);
        std::istringstream request(line.substr(quote + 1, close - quote - 1));
        request >> access.method >> access.path;
        std::istringstream rest(line.substr(close + 1));
        rest >> access.status >> access.cache >> access.bytes;
        entries.push_back(access);
    }
    return entries;
}

// Lists the paths of answers with status 200 only, in log order, with repeats kept.
std::vector<std::string> NginxServer::FetchedPaths() const {
    std::vector<std::string> paths;
    for (const Access& access : AccessLog()) {
        if (access.status == 200) {
            paths.push_back(access.path);
        }
    }
    return paths;
}

// Rereads the whole log up to 500 times at 10 ms, about 5 s, and returns silently when the count
// is not reached, so the caller still has to check the log.
void NginxServer::WaitForRequests(std::size_t count) const {
    for (int wait = 0; wait < 500 && AccessLog().size() < count; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void NginxServer::ClearAccessLog() {
    // nginx appends to the file it opened: emptying it in place keeps that handle valid.
    std::ofstream(workDir_ + "/access.log", std::ios::trunc);
}

// Maps the start result onto the test: started continues, unavailable skips and a broken template
// fails. GTEST_SKIP and FAIL return only from this helper, so the calling test must check for a
// skip or a fatal failure before going on.
void StartForTest(NginxServer& server) {
    std::string reason;
    switch (server.Start(reason)) {
        case NginxServer::StartResult::kStarted:
            return;
        case NginxServer::StartResult::kUnavailable:
            GTEST_SKIP() << reason;
        case NginxServer::StartResult::kTemplateBroken:
            FAIL() << reason;
    }
}

}  // namespace spisotek::testing
