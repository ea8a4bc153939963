/*
 * Holds the help and usage texts of each spisotek-cli command in one table, looked up by exact
 * command name. PrintSynopsis prints one command's synopsis, or every synopsis aligned under a
 * single "usage:" when the name matches no entry. PrintHelp prints that same synopsis first, then
 * the command's details or the program-wide text. AsksForHelp only scans the arguments and prints
 * nothing, so the caller chooses which of the two printers to run and on which stream.
 */
#include "app/cli/usage.h"

namespace spisotek::cli {

namespace {

// The synopsis ends with a newline so that "usage: %s" completes its line. The details start with
// an empty line, which separates them from the synopsis printed just before.
struct CommandText {
    std::string_view name;
    const char* synopsis;
    const char* details;
};

// The order of the entries is the order in which the program-wide synopsis lists the commands.
constexpr CommandText kCommands[] = {
    {"subscriber",
     "spisotek-cli subscriber [--dir DIR] --surname S --locality L [--street U] [--text]\n",
     "\n"
     "Searches individual subscribers as the window's \"Klienci indywidualni\" page does and\n"
     "writes the results page to standard output exactly as the window's viewer receives it\n"
     "(Windows-1250, CR LF).\n"
     "\n"
     "  --dir DIR       the data folder (default: the one the window uses)\n"
     "  --surname S     the beginning of the surname (required)\n"
     "  --locality L    the beginning of the locality (required)\n"
     "  --street U      part of the street: searches by street, surname and locality\n"
     "  --text          one UTF-8 line per entry instead of the page\n"
     "\n"
     "Exit status: 0 found, 1 nothing found, 2 surname or locality missing,\n"
     "3 a data file failed to load, 64 bad arguments.\n"},
    {"company", "spisotek-cli company [--dir DIR] [--company C] [--locality L] [--text]\n",
     "\n"
     "Searches companies and institutions as the window's \"Firmy i instytucje\" page does\n"
     "and writes the results page to standard output (Windows-1250, CR LF).\n"
     "\n"
     "  --dir DIR       the data folder (default: the one the window uses)\n"
     "  --company C     the company name, or its beginning\n"
     "  --locality L    the locality, or part of it\n"
     "  --text          one UTF-8 line per entry instead of the page\n"
     "\n"
     "Exit status: 0 found, 1 nothing found, 3 a data file failed to load,\n"
     "64 bad arguments.\n"},
    {"check-control", "spisotek-cli check-control FILE [--dir DIR] [--verbose]\n",
     "\n"
     "Reads an update control file as the update engine would after fetching it and prints\n"
     "the version-check result code, then the address of every file it would fetch.\n"
     "\n"
     "  --dir DIR       the folder the file's local names refer to (default: the current one)\n"
     "  --verbose       every status report on standard error as its log line reads\n"
     "\n"
     "Exit status: 0 read, 3 the file or a local file cannot be read, 64 bad arguments.\n"},
    {"update",
     "spisotek-cli update [--dir DIR] [--url URL] [--yes] [--accept-license] "
     "[--restart]\n",
     "\n"
     "Runs the data update of the window's wizard without a window: fetches the control\n"
     "file from the address in DIR's spisotek.ini (or --url), prints the version text, what\n"
     "is new and the licence, downloads every file with progress on standard error and\n"
     "applies them. Ctrl-C cancels. A failed or cancelled update leaves DIR as it was.\n"
     "\n"
     "  --dir DIR          the data folder (default: the one the window uses)\n"
     "  --url URL          the control file's address instead of spisotek.ini's\n"
     "  --yes              answer yes to any question the update asks\n"
     "  --accept-license   accept the licence the update shows\n"
     "  --restart          hand over to the updater helper when the program itself changed\n"
     "\n"
     "Exit status: 0 updated, 1 nothing newer, 2 bad arguments, 3 failed (why on standard\n"
     "error), 4 a restart is due, 5 cancelled.\n"},
};

// Printed after the full synopsis whenever the command name is empty or matches no entry in
// kCommands.
constexpr const char* kProgramDetails =
    "\n"
    "The telephone directory of TVK Zorvan for scripts, headless machines and operators:\n"
    "the same searches and data update as the window.\n"
    "\n"
    "  subscriber      search individual subscribers\n"
    "  company         search companies and institutions\n"
    "  check-control   what the update engine decides from a control file\n"
    "  update          the data update, without a window\n"
    "\n"
    "spisotek-cli COMMAND --help describes a command; see also spisotek-cli(1).\n";

// Linear, case-sensitive match on the whole name. An empty name, or a name such as "Update" or
// "upd", gives nullptr, and the callers then fall back to the program-wide texts.
const CommandText* Find(std::string_view command) {
    for (const CommandText& text : kCommands) {
        if (text.name == command) {
            return &text;
        }
    }
    return nullptr;
}

}  // namespace

// With a known name only that command's line is printed. Otherwise every command is printed,
// followed by a line telling how to ask for help.
void PrintSynopsis(std::string_view command, std::FILE* stream) {
    if (const CommandText* text = Find(command)) {
        std::fprintf(stream, "usage: %s", text->synopsis);
        return;
    }
    // Seven characters, the same width as the "usage: " it replaces, so the second and later
    // synopses start in the same column as the first.
    const char* prefix = "usage: ";
    for (const CommandText& text : kCommands) {
        // Every command's synopsis, aligned under the first.
        std::fprintf(stream, "%s%s", prefix, text.synopsis);
        prefix = "       ";
    }
    std::fprintf(stream, "%sspisotek-cli [COMMAND] --help\n", prefix);
}

// The lookup happens once here and once inside PrintSynopsis. An unknown name therefore gets all
// the synopses and then kProgramDetails, never one command's details.
void PrintHelp(std::string_view command, std::FILE* stream) {
    PrintSynopsis(command, stream);
    const CommandText* text = Find(command);
    std::fputs(text != nullptr ? text->details : kProgramDetails, stream);
}

// Starts at 1 so that argv[0] is never tested. A help flag anywhere counts, even where an option's
// value is expected: for "subscriber --surname -h" the result is true.
bool AsksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return true;
        }
    }
    return false;
}

}  // namespace spisotek::cli
