// The usage texts of spisotek-cli and its commands.
//
// `--help` (or `-h`) anywhere on the command line prints the full text of the
// program or of the command it follows on standard output; a command given
// wrong arguments prints its synopsis on standard error.
#pragma once

#include <cstdio>
#include <string_view>

namespace spisotek::cli {

// The synopsis lines of a command ("subscriber", "company", "check-control",
// "update"), or of the whole program for an empty or unknown name.
void PrintSynopsis(std::string_view command, std::FILE* stream);

// The synopsis, then what the command (or the program) does, its options and
// exit statuses.
void PrintHelp(std::string_view command, std::FILE* stream);

// Whether any argument after the first (the program or command name) asks
// for help.
bool AsksForHelp(int argc, char** argv);

}  // namespace spisotek::cli
