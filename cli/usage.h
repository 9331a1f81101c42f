// What `kelvo --help`, `kelvo COMMAND --help` and `kelvo --version` print:
// as text, or under --json as one document.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command.h"

namespace kelvo::cli {

// A global option ("-q, --quiet") and what it does; the text's line breaks
// are those of the usage text.
struct UsageOption {
  const char* option;
  const char* text;
};
// The global options in the order the usage lists them.
std::vector<UsageOption> UsageOptions();

// The usage: the global options, the commands in the table's order and the
// exit codes.
std::string UsageText();
void PrintUsage(FILE* to);
// "usage: kelvo [global options] SYNOPSIS", a blank line and the command's help.
std::string CommandUsageText(const Command& command);
// "kelvo 1.1 (Kelvo Updater V1.1V0529U)": the project's version and the
// window's version text.
std::string VersionText();

// The same as JSON documents, each with command ("help", the command's name
// or "version"), outcome "done" and exit 0: the usage text ("usage"), the
// commands (name, synopsis) and global options (option, text); a command's
// usage text and synopsis; the version, the window's version and the text.
std::string UsageJson();
std::string CommandUsageJson(const Command& command);
std::string VersionJson();

}  // namespace kelvo::cli
