#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace spisotek::testing {

// A real nginx serving a site folder on 127.0.0.1 at a free port, with the operator's server
// block (deploy/nginx/spisotek.conf) turned into a complete configuration: the listen address,
// the root and, when users are given, its commented Basic authentication switched on.
//
// The server runs in the foreground as a single process, a child of the test. When the test
// runs as root it runs as the unprivileged user "nobody", so the site must be readable by
// others (as it must be for Debian's nginx user); configuration, pid, logs and temp files
// live in `workDir`, which the harness hands to that user. Stop (or the destructor) ends it.
class NginxServer {
  public:
    enum class StartResult {
        kStarted,
        kUnavailable,     // nginx is missing or cannot run here: the reason says why
        kTemplateBroken,  // the server block lacks a line the harness adapts, or nginx
                          // refuses the configuration made from it
    };

    NginxServer(std::string siteDir, std::string workDir);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Users for Basic authentication; none (the default) leaves it off. Takes effect at Start.
    void SetBasicAuth(std::vector<std::pair<std::string, std::string>> users);
    // Also serves the server block's commented HTTPS server, uncommented, on a port of its own
    // with this certificate and key (PEM files nginx's user can read); `extraLines` go into
    // that server block, "{PLAIN_PORT}" in them standing for the plain server's port. Takes
    // effect at Start.
    void SetTls(std::string certificate, std::string key, std::string extraLines = {});

    StartResult Start(std::string& reason);
    void Stop();

    std::uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;
    // "https://127.0.0.1:<TLS port>" + path; with SetTls.
    std::string TlsUrl(const std::string& path) const;

    struct Access {
        std::string user;  // "-" when none was sent
        std::string method;
        std::string path;
        int status = 0;
    };
    // The access log so far, in order.
    std::vector<Access> AccessLog() const;
    // The paths fetched successfully (status 200) since the log was last cleared.
    std::vector<std::string> FetchedPaths() const;
    void ClearAccessLog();
    // nginx logs a request once it has answered it, so a client may be done a moment before
    // its last request is in the log: waits (up to five seconds) until `count` are.
    void WaitForRequests(std::size_t count) const;

  private:
    StartResult WriteConfiguration(std::string& reason) const;

    std::string siteDir_;
    std::string workDir_;
    std::vector<std::pair<std::string, std::string>> users_;
    std::string certificate_, key_, tlsExtraLines_;
    std::uint16_t port_ = 0;
    std::uint16_t tlsPort_ = 0;
    pid_t pid_ = -1;
};

}  // namespace spisotek::testing
