// A city's worth of clients through the operator's caching edge: a real origin nginx with the
// operator's server block, a real edge nginx with the reference edge configuration in front of
// it, the built publisher, and a few hundred `spisotek-cli update` processes in bounded waves
// against the edge. Every client must end with exactly one publication's bytes, whatever the
// publisher, the origin or the edge does meanwhile.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "publish_test_support.h"
#include "support/nginx_server.h"

namespace spisotek::publish::test {
namespace {

using spisotek::testing::NginxServer;

constexpr const char* kControlPath = "/softupdate/spisotek/spisotek.inf";
const char* const kTables[] = {"baza.dat", "baza_firm.dat", "firmy_2.dat", "miejscowosci.dat",
                               "firmy.dat"};

std::string Cli() {
    return std::string(SPISOTEK_BIN_DIR) + "/spisotek-cli";
}

// A program to run, and the temp folder it is given (none: the test's own).
struct Command {
    std::vector<std::string> argv;
    std::string tempDir;
};

// Starts a program, its output in `output`; its process id, or -1.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& output) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(126);
    }
    return pid;
}

// Programs run side by side, each its output in a file of its own; waits for all of them.
std::vector<RunResult> RunTogether(const std::vector<Command>& commands,
                                   const std::string& outputDir) {
    std::vector<pid_t> pids;
    for (size_t i = 0; i < commands.size(); ++i) {
        const std::string output = outputDir + "/output-" + std::to_string(i);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            if (!commands[i].tempDir.empty()) {
                ::unsetenv("XDG_RUNTIME_DIR");
                ::setenv("TMPDIR", commands[i].tempDir.c_str(), 1);
            }
            std::vector<char*> args;
            for (const std::string& arg : commands[i].argv) {
                args.push_back(const_cast<char*>(arg.c_str()));
            }
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(126);
        }
        pids.push_back(pid);
    }
    std::vector<RunResult> results(commands.size());
    for (size_t i = 0; i < pids.size(); ++i) {
        int status = 0;
        if (pids[i] > 0 && ::waitpid(pids[i], &status, 0) == pids[i] && WIFEXITED(status)) {
            results[i].exitCode = WEXITSTATUS(status);
        }
        results[i].output = ReadFile(outputDir + "/output-" + std::to_string(i));
    }
    return results;
}

// The five data tables of a folder, "" for a missing one.
std::vector<std::string> Tables(const std::string& dir) {
    std::vector<std::string> tables;
    for (const char* name : kTables) {
        tables.push_back(Exists(dir + "/" + name) ? ReadFile(dir + "/" + name) : std::string());
    }
    return tables;
}

class EdgeLoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // nginx may run as another user: the site must be readable by others.
        spisotek::testing::OpenToNginx(scratch_.Path());
        site_ = scratch_.Sub("site");
        origin_ = std::make_unique<NginxServer>(site_, scratch_.Sub("origin"));
        StartForTest(*origin_);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        edge_ = std::make_unique<NginxServer>(NginxServer::EdgeOf{origin_->Port()},
                                              scratch_.Sub("edge"));
        StartForTest(*edge_);
    }

    bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }

    // A directory with every table different from another seed's.
    std::string Directory(const std::string& name, std::uint64_t seed) {
        return MakeDirectory(scratch_, name, 300, seed);
    }

    // Publishes with the built tool; the files' addresses name the edge (`base_`), as the
    // operator names the one address every town's edge answers to.
    std::vector<std::string> PublishCommand(const std::string& from) const {
        const NginxServer& base = base_ != nullptr ? *base_ : *edge_;
        return {PublishProgram(), "--from",     from,         "--to",    site_,
                "--base-url",     base.Url(""), "--compress", "--descr", "Nowe dane"};
    }
    void Publish(const std::string& from) {
        // Dates count whole seconds: a changed publication needs a later second than the last.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        const RunResult published = RunProgram(PublishCommand(from));
        ASSERT_EQ(published.exitCode, 0) << published.output;
    }

    // `count` new clients, their data folders empty but for the address of `server`.
    std::vector<std::string> NewClients(int count, const NginxServer& server) {
        std::vector<std::string> dirs;
        for (int i = 0; i < count; ++i) {
            const std::string dir = scratch_.Sub("clients/c" + std::to_string(clients_++));
            WriteFile(dir + "/spisotek.ini",
                      "[update]\r\nurl=" + server.Url(kControlPath) + "\r\n");
            dirs.push_back(dir);
        }
        return dirs;
    }

    std::vector<std::string> UpdateCommand(const std::string& dir) const {
        return {Cli(), "update", "--dir", dir, "--yes"};
    }
    // Each client as on a machine of its own: a user's updates share a temp folder, which
    // clients of a city do not.
    Command ClientCommand(const std::string& dir) const {
        std::filesystem::create_directories(dir + ".tmp");
        return {UpdateCommand(dir), dir + ".tmp"};
    }

    // Updates the clients in waves of `wave` processes at a time.
    std::vector<RunResult> UpdateInWaves(const std::vector<std::string>& dirs, size_t wave) {
        std::vector<RunResult> results;
        for (size_t start = 0; start < dirs.size(); start += wave) {
            std::vector<Command> commands;
            for (size_t i = start; i < dirs.size() && i < start + wave; ++i) {
                commands.push_back(ClientCommand(dirs[i]));
            }
            for (RunResult& result : RunTogether(commands, scratch_.Sub("outputs"))) {
                results.push_back(std::move(result));
            }
        }
        return results;
    }

    // Successful answers per path in a server's log.
    static std::map<std::string, int> Fetches(const NginxServer& server) {
        std::map<std::string, int> counts;
        for (const NginxServer::Access& access : server.AccessLog()) {
            if (access.status == 200) {
                ++counts[access.path];
            }
        }
        return counts;
    }
    static long long BytesSent(const NginxServer& server) {
        long long bytes = 0;
        for (const NginxServer::Access& access : server.AccessLog()) {
            bytes += access.bytes;
        }
        return bytes;
    }

    ScratchDir scratch_;
    std::string site_;
    std::unique_ptr<NginxServer> origin_, edge_;
    const NginxServer* base_ = nullptr;  // the edge the files' addresses name; edge_ when null
    int clients_ = 0;
};

TEST_F(EdgeLoadTest, ManyClientsGetThePublicationWhileTheOriginServesEachFileAFewTimes) {
    if (!Ready()) {
        return;
    }
    const std::string a = Directory("A", 1);
    Publish(a);
    const std::vector<std::string> expected = Tables(a);
    origin_->ClearAccessLog();

    const std::vector<std::string> dirs = NewClients(200, *edge_);
    const std::vector<RunResult> results = UpdateInWaves(dirs, 25);
    for (size_t i = 0; i < dirs.size(); ++i) {
        ASSERT_EQ(results[i].exitCode, 0) << dirs[i] << "\n" << results[i].output;
        ASSERT_TRUE(Tables(dirs[i]) == expected) << dirs[i] << " differs from the publication";
    }

    edge_->WaitForRequests(6 * dirs.size());
    const std::map<std::string, int> atEdge = Fetches(*edge_);
    const std::map<std::string, int> atOrigin = Fetches(*origin_);
    // Every client fetched the control file and the five files from the edge.
    ASSERT_EQ(atEdge.size(), 6u);
    for (const auto& [path, count] : atEdge) {
        EXPECT_EQ(count, static_cast<int>(dirs.size())) << path;
        if (path != kControlPath) {
            // A publication's file reaches the edge once, however many clients ask at once.
            EXPECT_GE(atOrigin.count(path), 1u) << path;
            EXPECT_LE(atOrigin.count(path) ? atOrigin.at(path) : 0, 3) << path;
        }
    }
    // The control file is revalidated with the origin, not fetched for every client.
    int controlAtOrigin = 0;
    for (const NginxServer::Access& access : origin_->AccessLog()) {
        controlAtOrigin += access.path == kControlPath ? 1 : 0;
    }
    EXPECT_LT(controlAtOrigin, static_cast<int>(dirs.size()));
    const long long originBytes = BytesSent(*origin_);
    const long long edgeBytes = BytesSent(*edge_);
    EXPECT_LT(originBytes * 10, edgeBytes);
    // Downstream caches are told what the origin said; the edge's own answer says it held it.
    std::string file;
    for (const auto& [path, count] : atEdge) {
        file = path != kControlPath ? path : file;
    }
    for (const auto& [path, cacheControl] :
         {std::pair<std::string, std::string>{kControlPath, "no-cache"},
          {file, "public, max-age=31536000, immutable"}}) {
        const std::string answer = edge_->Get(path);
        const std::string head = answer.substr(0, answer.find("\r\n\r\n") + 2);
        EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << path << "\n" << head;
        EXPECT_NE(head.find("\r\nCache-Control: " + cacheControl + "\r\n"), std::string::npos)
            << path << "\n"
            << head;
        EXPECT_NE(head.find("\r\nX-Cache-Status: "), std::string::npos) << head;
    }
    RecordProperty("clients", static_cast<int>(dirs.size()));
    RecordProperty("control_requests_at_origin", controlAtOrigin);
    RecordProperty("bytes_from_origin", std::to_string(originBytes));
    RecordProperty("bytes_from_edge", std::to_string(edgeBytes));
}

TEST_F(EdgeLoadTest, PublishingDuringAWaveLeavesEveryClientOnExactlyOnePublication) {
    if (!Ready()) {
        return;
    }
    const std::string a = Directory("A", 1);
    const std::string b = Directory("B", 2);
    Publish(a);
    const std::vector<std::string> tablesA = Tables(a);
    const std::vector<std::string> tablesB = Tables(b);
    // The three data tables differ (the pick list of localities is the same in both), so a
    // client holding some of each would show.
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_NE(tablesA[i], tablesB[i]) << kTables[i] << ": a mix would not show";
    }

    // Waves of clients keep updating while the publisher runs, and one more wave after it is
    // done: the switch lands within the waves, whenever it comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string publishOutput = scratch_ / "publish-output";
    const pid_t publisher = StartProgram(PublishCommand(b), publishOutput);
    ASSERT_GT(publisher, 0);
    std::vector<std::string> dirs;
    int publishStatus = -1;
    for (int wave = 0; wave < 12 && publishStatus == -1; ++wave) {
        int status = 0;
        if (::waitpid(publisher, &status, WNOHANG) == publisher) {
            publishStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        }
        const std::vector<std::string> waveDirs = NewClients(8, *edge_);
        const std::vector<RunResult> results = UpdateInWaves(waveDirs, 8);
        for (size_t i = 0; i < waveDirs.size(); ++i) {
            ASSERT_EQ(results[i].exitCode, 0) << waveDirs[i] << "\n" << results[i].output;
        }
        dirs.insert(dirs.end(), waveDirs.begin(), waveDirs.end());
    }
    if (publishStatus == -1) {
        int status = 0;
        ::waitpid(publisher, &status, 0);
        publishStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    ASSERT_EQ(publishStatus, 0) << ReadFile(publishOutput);
    int onA = 0, onB = 0;
    for (const std::string& dir : dirs) {
        const std::vector<std::string> tables = Tables(dir);
        onA += tables == tablesA ? 1 : 0;
        onB += tables == tablesB ? 1 : 0;
        EXPECT_TRUE(tables == tablesA || tables == tablesB) << dir << " holds a mix";
    }
    EXPECT_EQ(onA + onB, static_cast<int>(dirs.size()));
    RecordProperty("clients_on_A", onA);
    RecordProperty("clients_on_B", onB);

    // Once the edge has kept the old control file its second (counted in whole seconds: up
    // to two), new clients get B.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const std::vector<std::string> after = NewClients(8, *edge_);
    const std::vector<RunResult> late = UpdateInWaves(after, 8);
    for (size_t i = 0; i < after.size(); ++i) {
        ASSERT_EQ(late[i].exitCode, 0) << after[i] << "\n" << late[i].output;
        EXPECT_TRUE(Tables(after[i]) == tablesB) << after[i];
    }
    // The clients left on A update again, and every one of them moves to B: its files carry
    // A's date, not the moment it wrote them, which may lie after B's date.
    std::vector<std::string> onOld;
    for (const std::string& dir : dirs) {
        if (Tables(dir) == tablesA) {
            onOld.push_back(dir);
        }
    }
    const std::vector<RunResult> again = UpdateInWaves(onOld, 16);
    int movedToB = 0;
    for (size_t i = 0; i < onOld.size(); ++i) {
        EXPECT_EQ(again[i].exitCode, 0) << onOld[i] << "\n" << again[i].output;
        const std::vector<std::string> tables = Tables(onOld[i]);
        EXPECT_TRUE(tables == tablesB)
            << onOld[i] << (tables == tablesA ? " stayed on A" : " holds a mix");
        movedToB += tables == tablesB ? 1 : 0;
    }
    EXPECT_EQ(movedToB, static_cast<int>(onOld.size()));
    RecordProperty("clients_on_A_then_B", movedToB);
}

TEST_F(EdgeLoadTest, WithTheOriginDownTheEdgeServesWhatItHolds) {
    if (!Ready()) {
        return;
    }
    const std::string a = Directory("A", 1);
    Publish(a);
    const std::vector<std::string> warm = NewClients(8, *edge_);
    for (const RunResult& result : UpdateInWaves(warm, 8)) {
        ASSERT_EQ(result.exitCode, 0) << result.output;
    }

    origin_->Stop();
    // Past the second (counted in whole seconds: up to two) the edge keeps the control file:
    // it must ask the origin, cannot, and answers from what it holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    edge_->ClearAccessLog();
    const std::vector<std::string> dirs = NewClients(8, *edge_);
    const std::vector<RunResult> results = UpdateInWaves(dirs, 8);
    for (size_t i = 0; i < dirs.size(); ++i) {
        ASSERT_EQ(results[i].exitCode, 0) << dirs[i] << "\n" << results[i].output;
        EXPECT_TRUE(Tables(dirs[i]) == Tables(a)) << dirs[i];
    }
    edge_->WaitForRequests(6 * dirs.size());
    bool staleControl = false;
    for (const NginxServer::Access& access : edge_->AccessLog()) {
        EXPECT_NE(access.cache, "MISS") << access.path;
        staleControl = staleControl || (access.path == kControlPath && access.cache == "STALE");
    }
    EXPECT_TRUE(staleControl);
}

TEST_F(EdgeLoadTest, WithTheEdgeDownAClientFailsClearlyAndKeepsItsData) {
    if (!Ready()) {
        return;
    }
    const std::string a = Directory("A", 1);
    Publish(a);
    const std::vector<std::string> dirs = NewClients(2, *edge_);
    ASSERT_EQ(RunProgram(UpdateCommand(dirs[0])).exitCode, 0);
    Publish(Directory("B", 2));

    edge_->Stop();
    for (const std::string& dir : dirs) {
        const std::vector<std::string> before = Tables(dir);
        const RunResult result = RunProgram(UpdateCommand(dir));
        EXPECT_EQ(result.exitCode, 3) << result.output;
        EXPECT_NE(result.output.find("Serwer aktualizacji nie odpowiada"), std::string::npos)
            << result.output;
        EXPECT_TRUE(Tables(dir) == before) << dir;
    }
    EXPECT_TRUE(Tables(dirs[0]) == Tables(a));
    EXPECT_TRUE(Tables(dirs[1]) == std::vector<std::string>(std::size(kTables))) << dirs[1];
}

TEST_F(EdgeLoadTest, AProxyKeepingAnOldControlFileStillHandsOutThatWholePublication) {
    if (!Ready()) {
        return;
    }
    // A second edge that keeps the control file an hour, as a proxy that ignores the
    // origin's headers would.
    NginxServer stale(NginxServer::EdgeOf{origin_->Port()}, scratch_.Sub("stale-edge"));
    stale.SetControlLifetime("1h");
    StartForTest(stale);
    if (!Ready()) {
        return;
    }
    base_ = &stale;
    const std::string a = Directory("A", 1);
    Publish(a);
    // The proxy takes A's control file, and none of A's files yet.
    ASSERT_EQ(stale.Get(kControlPath).rfind("HTTP/1.1 200", 0), 0u);
    const std::string url = ServedControl(site_).ReadString("file1", "url");
    const std::string folderA = url.substr(0, url.rfind('/') + 1).substr(url.find("/softupdate/"));

    // Two publications later, with only the last one's folder kept beside the new one, A's
    // files would be gone.
    const std::string b = Directory("B", 2);
    const std::string c = Directory("C", 3);
    Publish(b);
    Publish(c);
    origin_->ClearAccessLog();
    const std::vector<std::string> dirs = NewClients(8, stale);
    const std::vector<RunResult> results = UpdateInWaves(dirs, 8);
    for (size_t i = 0; i < dirs.size(); ++i) {
        ASSERT_EQ(results[i].exitCode, 0) << dirs[i] << "\n" << results[i].output;
        EXPECT_TRUE(Tables(dirs[i]) == Tables(a)) << dirs[i];
    }
    // They came from A's folder at the origin, which the publisher kept.
    stale.WaitForRequests(6 * dirs.size());
    const std::map<std::string, int> atOrigin = Fetches(*origin_);
    ASSERT_EQ(atOrigin.size(), 5u);
    for (const auto& [path, count] : atOrigin) {
        EXPECT_EQ(path.rfind(folderA, 0), 0u) << path;
    }
    // The reference edge meanwhile serves C.
    const std::vector<std::string> current = NewClients(1, *edge_);
    ASSERT_EQ(RunProgram(UpdateCommand(current[0])).exitCode, 0);
    EXPECT_TRUE(Tables(current[0]) == Tables(c));
}

}  // namespace
}  // namespace spisotek::publish::test
