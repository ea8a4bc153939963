// DownloadFiles against a small model of its loop: random file lists (present
// or missing on the server, components or not), random question modes and
// random answers, control files signed by the operator or not; the model says what is asked,
// stored and reported.
#include <random>

#include "apply_test_support.h"
#include "webupdate/status_codes.h"

namespace spisotek::webupdate::apply_test {
namespace {

// onServer decides whether the file is published. component decides whether its name joins
// appcomps.
struct ModelEntry {
    std::string name;
    bool onServer;
    bool component;
};

// The defaults are the outcome of an empty list: result 0, nothing asked and the program update
// on.
struct ModelOutcome {
    int result = 0;
    size_t questions = 0;
    std::vector<bool> stored;
    size_t failures = 0;
    size_t components = 0;
    bool applicationUpdate = true;
    bool componentDownloaded = false;
};

// `verified`: the control file was signed with the operator's key; without that, program
// components are never fetched and there is no program update.
ModelOutcome Model(const std::vector<ModelEntry>& entries, TWebUpdateUpdate mode,
                   std::deque<bool> answers, bool verified) {
    ModelOutcome out;
    // The program update starts on only for a verified control file, and a failed download turns
    // it off.
    out.applicationUpdate = verified;
    out.stored.assign(entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (mode != wuuSilent) {
            ++out.questions;
            // An empty answer list means yes, the same rule RecordingHost follows.
            const bool yes = answers.empty() ? true : answers.front();
            if (!answers.empty()) {
                answers.pop_front();
            }
            // In wuuPromptAll a no skips only this entry. In wuuPromptOnce a no ends the whole
            // loop, and what follows is neither asked about nor fetched.
            if (!yes && mode == wuuPromptAll) {
                continue;
            }
            if (!yes) {
                break;
            }
        }
        if (entries[i].component && !verified) {
            // refused unfetched: neither stored nor a failure
        } else if (!entries[i].onServer) {
            out.result = -1;
            ++out.failures;
            out.applicationUpdate = false;
        } else {
            out.stored[i] = true;
            if (entries[i].component) {
                ++out.components;
                out.componentDownloaded = true;
            }
        }
        // After the first entry that got past the question, wuuPromptOnce asks nothing more,
        // whether that entry was stored, failed or refused. For example, answers {true, false} on
        // two entries give one question, and both entries are tried.
        if (mode == wuuPromptOnce) {
            mode = wuuSilent;
        }
    }
    return out;
}

TEST_F(ApplyTest, DownloadFilesFollowsItsModel) {
    const TWebUpdateUpdate modes[] = {wuuPromptOnce, wuuPromptAll, wuuSilent};
    // Fixed seeds 1 to 40 make every generated case repeatable.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto chance = [&](int percent) {
            return std::uniform_int_distribution<int>(0, 99)(random) < percent;
        };
        const size_t count = std::uniform_int_distribution<size_t>(1, 5)(random);
        std::vector<ModelEntry> entries;
        // The component list starts with the appname.
        std::string comps = "spisotek";
        std::string control = "[application]\nappupdate=1\nappname=spisotek\n";
        std::string files = "[files]\ncount=" + std::to_string(count) + "\n";
        const std::string target = DataSub("s" + std::to_string(seed));
        for (size_t i = 0; i < count; ++i) {
            // Each name includes the seed and the index, so files served or stored for one seed
            // never match another's. About 75% of entries are served and about 30% are components.
            ModelEntry entry{"f" + std::to_string(seed) + "_" + std::to_string(i) + ".dat",
                             chance(75), chance(30)};
            if (entry.onServer) {
                Publish(entry.name, "contents of " + entry.name);
            }
            if (entry.component) {
                comps += " " + entry.name;
            }
            files += "[file" + std::to_string(i + 1) + "]\nurl=" + Address(entry.name) +
                     "\ntargetdir=" + target + "\n";
            entries.push_back(entry);
        }
        control += "appcomps=" + comps + "\n" + files;
        const TWebUpdateUpdate mode = modes[std::uniform_int_distribution<int>(0, 2)(random)];
        std::deque<bool> answers;
        // One answer is drawn per entry, about 70% of them yes. The same deque goes to both the
        // model and the host.
        for (size_t i = 0; i < count; ++i) {
            answers.push_back(chance(70));
        }
        const bool verified = chance(50);
        const ModelOutcome expected = Model(entries, mode, answers, verified);

        // A fresh engine and host are used for each seed. Only the server, the key and the working
        // folder come from the fixture.
        RecordingEngine engine;
        RecordingHost host;
        host.answers = answers;
        engine.SetUpdateType(httpUpdate);
        engine.SetTempDirectory(work_);
        engine.SetURL(server_->Url("/softupdate/spisotek/spisotek.inf"));
        engine.SetUpdateHost(&host);
        engine.SetUpdateUpdate(mode);
        MemorySettings settings;
        engine.SetSettingsStore(&settings);
        if (verified) {
            // Only a verified run pins the files and publishes a signature, and only then does the
            // engine get the operator's key.
            control = Pinned(control);
            engine.SetPublicKey(operatorKey_.PublicText());
            Publish("spisotek.inf.sig", operatorKey_.Sign(control));
        }
        Publish("spisotek.inf", control);
        ASSERT_EQ(engine.StartConnection(), 0);
        ASSERT_EQ(engine.ReadControlFile(), 0);
        // This check confirms the engine's verdict on the control file before the model's
        // expectations are compared.
        ASSERT_EQ(engine.ControlFileVerified(), verified);
        ASSERT_EQ(engine.BuildFileList(), static_cast<int>(count));

        EXPECT_EQ(engine.DownloadFiles(), expected.result);
        EXPECT_EQ(host.questions.size(), expected.questions);
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(Exists(target + entries[i].name), expected.stored[i]) << entries[i].name;
        }
        EXPECT_EQ(engine.With(status::kCannotDownloadFile).size(), expected.failures);
        EXPECT_EQ(engine.With(status::kApplicationComponent).size(), expected.components);
        EXPECT_EQ(engine.ApplicationUpdate(), expected.applicationUpdate);
        EXPECT_EQ(engine.ComponentDownloaded(), expected.componentDownloaded);
        // A restart is expected only when the program update survived and a component was actually
        // stored.
        EXPECT_EQ(engine.RestartNeeded(),
                  expected.applicationUpdate && expected.componentDownloaded);
        // The host and settings are detached before these locals go out of scope at the end of the
        // iteration.
        engine.StopConnection();
        engine.SetUpdateHost(nullptr);
        engine.SetSettingsStore(nullptr);
    }
}

}  // namespace
}  // namespace spisotek::webupdate::apply_test
