#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace spisotek::testing {

class NginxServer;

// Starts `server` for the running test: skips the test where nginx cannot run here and fails it
// where our configuration does not load. Like the test assertions it uses, it only returns: the
// caller goes on while !IsSkipped() && !HasFatalFailure().
void StartForTest(NginxServer& server);

// Lets others read and enter `folder`, as the unprivileged user nginx runs as must, to reach a
// site inside it.
void OpenToNginx(const std::string& folder);

// A real nginx serving a site folder on 127.0.0.1 at a free port, with the operator's server
// block (deploy/nginx/spisotek.conf) turned into a complete configuration: the listen address,
// the root and, when users are given, its commented Basic authentication switched on.
//
// The server runs in the foreground as a single process, a child of the test. When the test
// runs as root it runs as the unprivileged user "nobody", so the site must be readable by
// others (as it must be for Debian's nginx user); configuration, pid, logs and temp files
// live in `workDir`, which the harness hands to that user. Stop (or the destructor) ends it.
//
// An edge (constructed with EdgeOf) is the operator's caching proxy
// (deploy/nginx/spisotek-edge.conf) in front of an origin on 127.0.0.1, its cache inside `workDir`.
// Stopped and started again it keeps its port and what it cached.
class NginxServer {
  public:
    enum class StartResult {
        kStarted,
        kUnavailable,     // nginx is missing or cannot run here: the reason says why
        kTemplateBroken,  // the server block lacks a line the harness adapts, or nginx
                          // refuses the configuration made from it
    };

    struct EdgeOf {
        std::uint16_t originPort;
    };

    NginxServer(std::string siteDir, std::string workDir);
    NginxServer(EdgeOf origin, std::string workDir);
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
    // An edge only: how long it keeps the control file without asking the origin ("1s" as
    // shipped; "1h" plays a proxy that ignores the origin's headers). Takes effect at Start.
    void SetControlLifetime(std::string lifetime);

    StartResult Start(std::string& reason);
    void Stop();

    std::uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;
    // "https://127.0.0.1:<TLS port>" + path; with SetTls.
    std::string TlsUrl(const std::string& path) const;
    // The whole answer to a plain GET of `path` (status line, headers, body); "" when the
    // server cannot be reached.
    std::string Get(const std::string& path) const;

    struct Access {
        std::string user;  // "-" when none was sent
        std::string method;
        std::string path;
        int status = 0;
        std::string cache;    // an edge's cache status (HIT, MISS, STALE, ...); "-" otherwise
        long long bytes = 0;  // body bytes sent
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
    std::uint16_t originPort_ = 0;  // an edge's origin; 0 for an origin
    std::string controlLifetime_ = "1s";
    std::vector<std::pair<std::string, std::string>> users_;
    std::string certificate_, key_, tlsExtraLines_;
    std::uint16_t port_ = 0;
    std::uint16_t tlsPort_ = 0;
    pid_t pid_ = -1;
};

}  // namespace spisotek::testing
