// Random sequences of updates, each of random creations and replacements
// ended by a commit, a cancel, a failing operation or a power failure, some
// with another program saving files meanwhile, checked against a model: a
// map from name to bytes.
#include <gtest/gtest.h>

#include <random>

#include "crash_file_system.h"
#include "tree.h"
#include "webupdate/os/faulty_file_system.h"
#include "webupdate/transaction/transaction.h"

namespace spisotek::webupdate::transaction {
namespace {

using os::FaultyFileSystem;
using os::RealFileSystem;
using testing::CrashFileSystem;
using testing::ReadTree;
using testing::TempDir;
using testing::Tree;

using Model = std::map<std::string, std::string>;

// The tree a model stands for: every file with mode 0644 and its folders.
Tree Expected(const Model& model) {
    // Each path gets its bytes behind "file 420 " (420 is 0644 in decimal), and each folder on its
    // way gets "folder": "x/y/b.dat" adds "x" and "x/y".
    Tree tree;
    for (const auto& [path, bytes] : model) {
        tree[path] = "file 420 " + bytes;
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            tree[path.substr(0, slash)] = "folder";
        }
    }
    return tree;
}

enum class Ending { kCommit, kCancel, kFail, kCrash };

TEST(TransactionModel, RandomUpdatesMatchTheModel) {
    const std::vector<std::string> names = {"baza.dat", "baza_firm.dat", "x/a.dat",     "x/y/b.dat",
                                            "z/c.dat",  "firmy.dat",     "x/y/w/d.dat", "tlo.jpg"};
    // Counts each ending drawn over 120 seeds of 8 rounds each, 960 rounds in all, checked at the
    // end.
    int endings[4] = {};
    for (unsigned seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // A fixed seed per run, so the seed named in the trace replays the same sequence.
        std::mt19937 random(seed);
        auto pick = [&](int below) {
            return static_cast<int>(std::uniform_int_distribution<int>(0, below - 1)(random));
        };
        TempDir dir;
        const std::string data = dir.File("dane");
        const std::string shadow = dir.File("cien");
        std::filesystem::create_directory(data);
        std::filesystem::create_directory(shadow);
        Model model;
        int generation = 0;
        int foreignCount = 0;
        for (int round = 0; round < 8; ++round) {
            ++generation;
            const auto ending = static_cast<Ending>(pick(4));
            ++endings[static_cast<int>(ending)];
            // Distinct targets, each created or replaced with new bytes.
            Model planned;
            // One to four picks with repetition. The map keeps one entry per name, with the last
            // bytes drawn winning, so fewer targets can result.
            const int count = 1 + pick(4);
            for (int i = 0; i < count; ++i) {
                const std::string& name = names[static_cast<std::size_t>(pick(8))];
                // The generation in the bytes makes each new content differ from what earlier
                // rounds left. At most 299 extra bytes per file keeps four targets well inside the
                // 4096 reserved below.
                planned[name] = name + " v" + std::to_string(generation) +
                                std::string(static_cast<std::size_t>(pick(300)), 'q');
            }
            // Foreign saves are drawn in about a third of the rounds, and only in rounds that do
            // not end in a power failure.
            const bool foreign = ending != Ending::kCrash && pick(3) == 0;
            Model foreignSaves;

            // A fresh simulated disk each round over the same folders. The transaction works
            // through the faulty layer built over it.
            CrashFileSystem crash(shadow);
            FaultyFileSystem fs(crash);
            if (ending == Ending::kFail) {
                // The failing or crashing step is drawn from 1 to 70 or from 1 to 90. It may lie
                // past the last operation, so such a round can still commit.
                fs.FailOperation(1 + pick(70));
            } else if (ending == Ending::kCrash) {
                crash.CrashAt(1 + pick(90));
            }
            bool committed = false;
            {
                auto t = Transaction::Begin(fs, data);
                bool ok = t && t->Reserve(4096);
                for (const auto& [name, bytes] : planned) {
                    StagedFile* staged = ok ? t->Stage(name) : nullptr;
                    // Once a step fails, ok stays false and no further file is staged.
                    ok = staged != nullptr && staged->Write(bytes) && t->Place(*staged);
                    if (ok && foreign) {
                        // Another program saves the file anew, and one of its own.
                        const std::string saved = name + " saved by another program";
                        testing::WriteFile(data + "/zapis.tmp", saved);
                        std::filesystem::rename(data + "/zapis.tmp", data + "/" + name);
                        foreignSaves[name] = saved;
                        const std::string own = "obcy" + std::to_string(++foreignCount) + ".txt";
                        testing::WriteFile(data + "/" + own, "obcy");
                        foreignSaves[own] = "obcy";
                    }
                }
                // When a step failed, neither Rollback nor Commit runs, and the transaction is
                // destroyed unfinished at the closing brace.
                if (ok && ending == Ending::kCancel) {
                    EXPECT_TRUE(t->Rollback());
                } else if (ok) {
                    committed = t->Commit();
                }
            }
            if (ending == Ending::kCrash) {
                // Only a crashed round drops what was not synced; in the other rounds the folders
                // stay as the operations left them.
                crash.LoseUnsynced();
            }
            // Each round ends with a recovery on the real file system, as the next start would,
            // before its result is checked.
            ASSERT_TRUE(Recover(RealFileSystem::Instance(), data));

            Model old = model;
            Model fresh = model;
            for (const auto& [name, bytes] : planned) {
                fresh[name] = bytes;
            }
            // What another program saved shows in both outcomes, since neither a rollback nor a
            // commit may undo it.
            for (const auto& [name, bytes] : foreignSaves) {
                old[name] = bytes;
                fresh[name] = bytes;
            }
            const Tree got = ReadTree(data);
            if (ending == Ending::kCommit) {
                ASSERT_TRUE(committed);
            }
            if (ending == Ending::kCancel) {
                ASSERT_FALSE(committed);
            }
            if (committed) {
                ASSERT_EQ(got, Expected(fresh)) << testing::Describe(got);
                model = fresh;
            } else if (ending == Ending::kCrash && got == Expected(fresh)) {
                model = fresh;
            } else {
                ASSERT_EQ(got, Expected(old)) << testing::Describe(got);
                model = old;
            }
        }
    }
    // Each of the four endings must have come up more than 50 times.
    for (const int seen : endings) {
        EXPECT_GT(seen, 50);
    }
}

}  // namespace
}  // namespace spisotek::webupdate::transaction
