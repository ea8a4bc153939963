// The build's file tools (spisotek-szdd, spisotek-embed) as child processes: their output
// appears whole, replacing an older one, or not at all, with nothing else left beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tools/publish_test_support.h"
#include "webupdate/transfer/szdd_writer.h"

namespace spisotek::publish::test {
namespace {

struct Tool {
    const char* name;
    // The command line for input and output.
    std::vector<std::string> (*arguments)(const std::string& in, const std::string& out);
    // Whether `output` is what the tool makes of `input`.
    bool (*madeFrom)(const std::string& input, const std::string& output);
};

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

const Tool kTools[] = {
    {"spisotek-szdd",
     [](const std::string& in, const std::string& out) {
         return std::vector<std::string>{std::string(SPISOTEK_BIN_DIR) + "/spisotek-szdd", in, out};
     },
     [](const std::string& input, const std::string& output) {
         return output == webupdate::CompressSzdd(input, 't');
     }},
    {"spisotek-embed",
     [](const std::string& in, const std::string& out) {
         return std::vector<std::string>{std::string(SPISOTEK_BIN_DIR) + "/spisotek-embed", in, out,
                                         "spisotek::test", "Bytes"};
     },
     [](const std::string& input, const std::string& output) {
         const std::string header = "(" + std::to_string(input.size()) + " bytes); do not edit.";
         const std::string end = "}  // namespace spisotek::test\n";
         return output.find(header) != std::string::npos && output.size() > input.size() &&
                output.compare(output.size() - end.size(), end.size(), end) == 0;
     }},
};

TEST(ToolOutput, AppearsWholeOrNotAtAllAndLeavesNothingBeside) {
    std::mt19937 random(7);
    std::string input(40000, '\0');
    for (char& c : input) {
        c = static_cast<char>(random());
    }
    const struct {
        const char* name;
        bool outputBefore;
        rlim_t fileSizeLimit;  // a full disk, as the tool sees it
        int status;
        bool replaced;
    } cases[] = {
        {"a new output", false, RLIM_INFINITY, 0, true},
        {"over an older output", true, RLIM_INFINITY, 0, true},
        {"cut short, no older output", false, 4096, 1, false},
        {"cut short, over an older output", true, 4096, 1, false},
    };
    for (const Tool& tool : kTools) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(tool.name) + ", " + c.name);
            ScratchDir scratch;
            const std::string in = scratch / "input.dat";
            const std::string out = scratch / "output.dat";
            WriteFile(in, input);
            if (c.outputBefore) {
                WriteFile(out, "older output");
            }
            RunOptions options;
            options.fileSizeLimit = c.fileSizeLimit;
            const RunResult run = RunProgram(tool.arguments(in, out), options);
            EXPECT_EQ(run.exitCode, c.status) << run.output;
            const std::vector<std::string> names =
                c.replaced || c.outputBefore ? std::vector<std::string>{"input.dat", "output.dat"}
                                             : std::vector<std::string>{"input.dat"};
            EXPECT_EQ(Names(scratch / ""), names);
            if (c.replaced) {
                EXPECT_TRUE(tool.madeFrom(input, ReadFile(out)));
            } else if (c.outputBefore) {
                EXPECT_EQ(ReadFile(out), "older output");
            }
        }
    }
}

}  // namespace
}  // namespace spisotek::publish::test
