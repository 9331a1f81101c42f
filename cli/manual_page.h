// The man page kelvo(1), written from the table of commands: the page's
// prose comes from a template (docs/man/kelvo.1.in) whose line "@COMMANDS@"
// becomes the COMMANDS section's entries, one per command in the table's
// order, each with its synopsis, its help, its rows, what only the page tells
// and the members it adds to the JSON document.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"

namespace kelvo::cli {

// The entries of the COMMANDS section, in roff.
std::string ManualCommands(const std::vector<Command>& commands);

// The template with its "@COMMANDS@" line replaced by the entries; the
// template unchanged when it has no such line.
std::string ManualPage(const std::string& page, const std::vector<Command>& commands);

}  // namespace kelvo::cli
