/*
 * Tests the final steps of an update: sending the post-update form to the fixture's local HTTP
 * server, reporting post failures, and FinishUpdate's work of saving the date, time and next
 * address, then starting the program to run after. Each test gets an in-memory settings store
 * attached to the engine, and the store is detached before the base teardown. EnablePost points
 * the post info at the fixture's server, and Posts picks only the POST requests out of everything
 * the server recorded. The OnBeforePost and OnProcessPostResult callbacks decide whether the form
 * is sent and whether the update goes on. An aborted update returns -1 and does none of this.
 */
#include <map>

#include "apply_test_support.h"
#include "webupdate/os/settings_store.h"
#include "webupdate/status_codes.h"

namespace spisotek::webupdate::apply_test {
namespace {

class FinishTest : public ApplyTest {
  protected:
    // Attaches settings_ so values the engine saves land in settings_.values, keyed as
    // "key|section|name", which the date test reads back.
    void SetUp() override {
        ApplyTest::SetUp();
        engine_.SetSettingsStore(&settings_);
    }
    void TearDown() override {
        // The pointer is cleared first so the engine holds no pointer to settings_ once the
        // fixture is torn down.
        engine_.SetSettingsStore(nullptr);
        ApplyTest::TearDown();
    }
    // The default action matches the route the tests register, and the server is the fixture's
    // own, on 127.0.0.1.
    void EnablePost(const std::string& action = "/softupdate/post.php") {
        engine_.PostUpdateInfo().SetEnabled(true);
        engine_.PostUpdateInfo().SetServer("127.0.0.1:" + std::to_string(server_->Port()));
        engine_.PostUpdateInfo().SetAction(action);
        engine_.PostUpdateInfo().SetData("klient=Jan%20Kowalski&wersja=2.1");
    }
    // Only POSTs count, so any other requests the server logged do not disturb the counts.
    std::vector<spisotek::testing::HttpRequest> Posts() const {
        std::vector<spisotek::testing::HttpRequest> posts;
        for (const auto& request : server_->Requests()) {
            if (request.method == "POST") {
                posts.push_back(request);
            }
        }
        return posts;
    }
    // A port where nothing listens: a server's, after it stopped.
    static std::uint16_t ClosedPort() {
        HttpTestServer gone;
        EXPECT_TRUE(gone.Start());
        const std::uint16_t port = gone.Port();
        gone.Stop();
        return port;
    }

    MemorySettings settings_;
};

TEST_F(FinishTest, PostSendsTheFormAndKeepsTheAnswer) {
    HttpRoute answer;
    // 4 + 20000 = 20004 bytes, which needs five blocks of 4096 (four blocks hold only 16384), so
    // at least five event rounds are expected.
    answer.body = "OK\r\n" + Pattern(20000, 7);
    server_->SetRoute("/softupdate/post.php", answer);
    EnablePost();
    engine_.SetAgent("Spisotek 2.1");
    // A stale answer is set beforehand, so the equality check below proves the response replaced
    // it.
    engine_.PostUpdateInfo().SetResponseText("stale");
    engine_.SendPostInfo();

    const auto posts = Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].path, "/softupdate/post.php");
    EXPECT_EQ(posts[0].headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(posts[0].headers.at("user-agent"), "Spisotek 2.1");
    EXPECT_EQ(posts[0].body, "klient=Jan%20Kowalski&wersja=2.1");
    EXPECT_EQ(engine_.PostUpdateInfo().ResponseText(), answer.body);
    // Blocks of 4096 bytes, each after a turn of the host's events.
    EXPECT_GE(host_.eventRounds, 5);
    EXPECT_TRUE(engine_.reports.empty());
}

TEST_F(FinishTest, PostFailuresAreReportedAndLeaveNoStaleAnswer) {
    const std::string here = "127.0.0.1:" + std::to_string(server_->Port());
    const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
    struct Case {
        const char* label;
        std::string server;
        std::string action;
        int number;  // 0: no report, no request
        int statusCode;
    };
    // A refused port and a server name carrying a path fail at connecting. A blank or a CR/LF in
    // the action fails at access, before any request is written. A blank server or action skips
    // the post silently.
    const std::vector<Case> cases = {
        {"refused connection", closed, "/post.php", status::kPostCannotConnect,
         stage::kPostConnect},
        {"server name with a path", "127.0.0.1/x", "/post.php", status::kPostCannotConnect,
         stage::kPostConnect},
        {"blank in the object", here, "/post here.php", status::kPostCannotAccess,
         stage::kPostAccess},
        {"line break in the object", here, "/post.php\r\nX-Injected: 1", status::kPostCannotAccess,
         stage::kPostAccess},
        {"no server", "", "/post.php", 0, 0},
        {"no object", here, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Reports are cleared each round so the size check sees only this case's report.
        engine_.reports.clear();
        engine_.PostUpdateInfo().SetServer(c.server);
        engine_.PostUpdateInfo().SetAction(c.action);
        engine_.PostUpdateInfo().SetResponseText("stale");
        engine_.SendPostInfo();
        if (c.number == 0) {
            EXPECT_TRUE(engine_.reports.empty());
            EXPECT_EQ(engine_.PostUpdateInfo().ResponseText(), "stale");
            continue;
        }
        ASSERT_EQ(engine_.reports.size(), 1u);
        EXPECT_EQ(engine_.reports[0].number, c.number);
        EXPECT_EQ(engine_.reports[0].statusCode, c.statusCode);
        EXPECT_EQ(engine_.reports[0].errCode, err::kPost);
        // A failed post clears the stale answer rather than keeping it.
        EXPECT_EQ(engine_.PostUpdateInfo().ResponseText(), "");
    }
    // No case, not even those aimed at the live server, lets a POST through.
    EXPECT_TRUE(Posts().empty());
}

TEST_F(FinishTest, AnAbortedUpdateFinishesWithNothing) {
    // The control gives FinishUpdate an address to save and a program to start, so empty results
    // show the abort skipped both.
    ReadSignedControl("[action]\nupdateURL=http://127.0.0.1/next.inf\nrunafter=after.exe\n");
    EnablePost();
    engine_.SetAborted();
    EXPECT_EQ(engine_.FinishUpdate(), -1);
    EXPECT_TRUE(engine_.reports.empty());
    EXPECT_TRUE(host_.started.empty());
    EXPECT_TRUE(Posts().empty());
}

TEST_F(FinishTest, ThePostsOutcomeDecidesWhetherTheUpdateFinishes) {
    HttpRoute answer;
    answer.body = "REFUSED";
    server_->SetRoute("/softupdate/post.php", answer);
    struct Case {
        const char* label;
        bool allowPost;
        bool acceptResult;
        int result;
        size_t posts;
    };
    const std::vector<Case> cases = {
        {"posted and accepted", true, true, 0, 1},
        {"posted and refused", true, false, -1, 1},
        {"not posted", false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The server keeps requests across cases, so the count is taken relative to the one
        // before.
        const size_t before = Posts().size();
        ReadSignedControl("[action]\nrunafter=after.exe /done\n");
        EnablePost();
        host_.started.clear();
        std::string seenAnswer;
        // When allow is false, no post is sent and FinishUpdate still returns 0, as in the "not
        // posted" case.
        engine_.OnBeforePost = [&](TWebUpdate&, bool& allow) { allow = c.allowPost; };
        engine_.OnProcessPostResult = [&](TWebUpdate& sender, bool& allow) {
            seenAnswer = sender.PostUpdateInfo().ResponseText();
            allow = c.acceptResult;
        };
        EXPECT_EQ(engine_.FinishUpdate(), c.result);
        EXPECT_EQ(Posts().size() - before, c.posts);
        if (c.posts == 1) {
            EXPECT_EQ(seenAnswer, "REFUSED");
        }
        // Only a result of 0 starts the program and reports kFinishedControlFile.
        const bool finished = c.result == 0;
        EXPECT_EQ(host_.started, finished ? std::vector<std::string>{"after.exe /done"}
                                          : std::vector<std::string>{});
        EXPECT_EQ(engine_.With(status::kFinishedControlFile).size(), finished ? 1u : 0u);
    }
}

TEST_F(FinishTest, RemembersTheDateAndTheNextAddressAndStartsTheProgramAfter) {
    engine_.LastURLEntry().SetKey("Software\\TVK\\Spisotek");
    engine_.LastURLEntry().SetSection("Update");
    engine_.LastURLEntry().SetSave(true);
    ReadSignedControl(
        "[update]\ndate=19/06/2030\ntime=14:30\n"
        "[action]\nupdateURL=http://127.0.0.1/{PF}/next.inf\nrunafter={PF}\\after.exe -x\n");
    // These checks run first so the engine holds the control file's date. Their reports are then
    // cleared, so Numbers shows only what FinishUpdate reports.
    ASSERT_EQ(engine_.CheckVersion(), CheckVersionResult::kNewerDate);
    ASSERT_TRUE(engine_.DateFromRegistry());
    engine_.reports.clear();

    EXPECT_EQ(engine_.FinishUpdate(), 0);
    const std::string prefix = "Software\\TVK\\Spisotek|Update|";
    EXPECT_EQ(settings_.values[prefix + "LastDate"], "19/06/2030");
    // The control's "14:30" is stored with seconds added.
    EXPECT_EQ(settings_.values[prefix + "LastTime"], "14:30:00");
    // The new address is taken as written, prefixes and all.
    EXPECT_EQ(settings_.values[prefix + "LastURL"], "http://127.0.0.1/{PF}/next.inf");
    EXPECT_EQ(engine_.Numbers(),
              (std::vector<int>{status::kUrlRedirectInstruction, status::kFinishedControlFile}));
    ASSERT_EQ(host_.started.size(), 1u);
    // Prefixes expanded and the Windows separators read as this system's.
    EXPECT_EQ(host_.started[0].substr(0, 5), "/opt/");
    // The last 13 characters are "/after.exe -x", and the find below confirms that no brace or
    // backslash is left anywhere in the command.
    EXPECT_EQ(host_.started[0].substr(host_.started[0].size() - 13), "/after.exe -x");
    EXPECT_EQ(host_.started[0].find_first_of("{\\"), std::string::npos) << host_.started[0];
}

TEST_F(FinishTest, AProgramAfterThatCannotStartLeavesALogLine) {
    ReadSignedControl("[action]\nrunafter=missing-after.exe /x\n");
    // A failed start still lets FinishUpdate return 0. The log line uses the error's system text
    // and ends in CRLF.
    host_.startError = ENOENT;
    EXPECT_EQ(engine_.FinishUpdate(), 0);
    EXPECT_EQ(ReadFile(work_ + "WUPDATE.LOG"),
              "Unable to start program missing-after.exe /x: No such file or directory\r\n");
}

}  // namespace
}  // namespace spisotek::webupdate::apply_test
