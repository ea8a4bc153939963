// spisotek-cli subscriber / company: the window's searches for the terminal.
//
// Arguments are UTF-8 and become Windows-1250 as the window's controls would
// hold them (surname and street upper-cased as their edits do). The results
// page goes to stdout byte for byte as the viewer receives it; messages go
// to stderr in UTF-8.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "app/cli/commands.h"
#include "app/cli/recovery.h"
#include "app/cli/usage.h"
#include "app/settings/data_folder.h"
#include "platform/cp1250.h"
#include "platform/error_text.h"
#include "search/directory_search.h"

namespace spisotek::cli {

namespace {

// Exit statuses of both searches; 64 and 74 are the sysexits usage and I/O error codes.
constexpr int kExitFound = 0;
constexpr int kExitNotFound = 1;
constexpr int kExitMissingInput = 2;
constexpr int kExitLoadFailed = 3;
constexpr int kExitUsage = 64;
constexpr int kExitOutputFailed = 74;

// A view without widgets: the page goes to stdout unless no starting entry
// was found; with --text the accepted entries are printed instead.
class TerminalView : public search::SearchView {
  public:
    // With text set, no page is written and each accepted entry becomes one tab-separated line
    // instead.
    explicit TerminalView(bool text) : text_(text) {}

    // Only the results page goes out; the wait page and the page behind the
    // "not found" message do not.
    void PageComing(search::ShownPage page) override { coming_ = page; }
    // Writes the pieces back to back with no separator, and only when the page announced by
    // PageComing is the results page.
    void LoadPage(const search::HtmlPage& page) override {
        if (coming_ == search::ShownPage::kResults && !text_) {
            for (const std::string& piece : page.Pieces()) {
                std::fwrite(piece.data(), 1, piece.size(), stdout);
            }
        }
    }
    void SetViewerVisible(bool /*visible*/) override {}
    // Only the last message is kept; Finish prints it for the not-found and missing-input
    // outcomes.
    void ShowMessage(const std::string& cp1250Text) override { message_ = cp1250Text; }
    // The line reads "heading1 heading2<TAB>address<TAB>telephone<TAB>locality"; it is joined in
    // Windows-1250 and converted to UTF-8 as a whole, and the newline is added after conversion.
    void EntryAccepted(const search::AcceptedEntry& entry) override {
        if (!text_) {
            return;
        }
        std::string line;
        line.append(entry.heading1).append(" ").append(entry.heading2).append("\t");
        AppendWithoutEntities(line, entry.address);
        line.append("\t").append(entry.telephone).append("\t").append(entry.locality);
        line = platform::Cp1250ToUtf8(line);
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stdout);
    }

    const std::string& Message() const { return message_; }

  private:
    // Replaces each "&nbsp;" with a space and copies everything else as it stands, other entities
    // included; for example "A&nbsp;B" becomes "A B".
    static void AppendWithoutEntities(std::string& out, std::string_view text) {
        constexpr std::string_view kNbsp = "&nbsp;";
        std::size_t start = 0;
        for (std::size_t at = text.find(kNbsp); at != std::string_view::npos;
             at = text.find(kNbsp, start)) {
            out.append(text.substr(start, at - start)).push_back(' ');
            start = at + kNbsp.size();
        }
        out.append(text.substr(start));
    }

    bool text_;
    // Starts at the wait page, so nothing is written before the view is told the results page is
    // coming.
    search::ShownPage coming_ = search::ShownPage::kWait;
    std::string message_;
};

struct Options {
    std::string dir;
    std::string surname;
    std::string locality;
    std::string street;
    std::string company;
    bool text = false;
};

// Returns false on an unknown option or a missing value.
bool ParseOptions(int argc, char** argv, bool subscriber, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--text") {
            options.text = true;
            continue;
        }
        // An option the other command does not take leaves target null and fails just like an
        // unknown one; positional arguments fail the same way.
        std::string* target = nullptr;
        if (arg == "--dir") {
            target = &options.dir;
        } else if (arg == "--locality") {
            target = &options.locality;
        } else if (subscriber && arg == "--surname") {
            target = &options.surname;
        } else if (subscriber && arg == "--street") {
            target = &options.street;
        } else if (!subscriber && arg == "--company") {
            target = &options.company;
        }
        // A value option given as the last argument has no value and also fails.
        if (target == nullptr || i + 1 >= argc) {
            return false;
        }
        *target = argv[++i];
    }
    // Without --dir the default data folder is used; a given folder is resolved through
    // ResolveDataFolder.
    options.dir = options.dir.empty() ? app::DefaultDataFolder()
                                      : app::ResolveDataFolder(options.dir, {}).path;
    return true;
}

int Finish(const search::SearchResult& result, const TerminalView& view) {
    // ferror also catches a failed fwrite from LoadPage or EntryAccepted that flushing alone might
    // not report; a write failure outranks the search's outcome.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("spisotek-cli: cannot write the results\n", stderr);
        return kExitOutputFailed;
    }
    switch (result.outcome) {
        case search::SearchOutcome::kShown:
            return kExitFound;
        case search::SearchOutcome::kNotFound:
            std::fprintf(stderr, "%s\n", platform::Cp1250ToUtf8(view.Message()).c_str());
            return kExitNotFound;
        case search::SearchOutcome::kMissingInput:
            std::fprintf(stderr, "%s\n", platform::Cp1250ToUtf8(view.Message()).c_str());
            return kExitMissingInput;
    }
    // Reached only for an outcome the switch does not list.
    return kExitFound;
}

template <typename Run>
int RunSearch(const Options& options, Run run) {
    // Recovery runs before the tables are loaded; the search goes ahead whatever it returned.
    RecoverDataFolder(options.dir);
    TerminalView view(options.text);
    search::SearchResult result;
    try {
        search::DirectoryTables tables;
        result = run(tables, view);
    } catch (const std::exception& error) {
        // Flushes whatever part of the page was already written, so it reaches stdout before the
        // error text on stderr.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", platform::ExceptionText(error).c_str());
        return kExitLoadFailed;
    }
    return Finish(result, view);
}

}  // namespace

int RunSubscriberCommand(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, true, options)) {
        PrintSynopsis("subscriber", stderr);
        return kExitUsage;
    }
    search::SubscriberInput input;
    // Surname and street are converted and then upper-cased, as the window's edits hold them;
    // locality keeps its case.
    input.surname = platform::ToUpperCp1250(platform::Utf8ToCp1250(options.surname));
    input.locality = platform::Utf8ToCp1250(options.locality);
    input.street = platform::ToUpperCp1250(platform::Utf8ToCp1250(options.street));
    // The lambda captures options and input by reference; RunSearch calls it before returning,
    // while both still live.
    return RunSearch(options, [&](search::DirectoryTables& tables, TerminalView& view) {
        return search::RunSubscriberSearch(tables, options.dir, input, view);
    });
}

int RunCompanyCommand(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, false, options)) {
        PrintSynopsis("company", stderr);
        return kExitUsage;
    }
    search::CompanyInput input;
    // The company name and locality are only converted, not upper-cased.
    input.company = platform::Utf8ToCp1250(options.company);
    input.locality = platform::Utf8ToCp1250(options.locality);
    return RunSearch(options, [&](search::DirectoryTables& tables, TerminalView& view) {
        return search::RunCompanySearch(tables, options.dir, input, view);
    });
}

}  // namespace spisotek::cli
