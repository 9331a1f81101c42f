// The subcommands of `kelvo`: one table, in the order `kelvo --help` lists
// them. A new command is a function returning its entry (command.h) in a
// cmd_*.cpp file and one line in the table of commands.cpp.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"

namespace kelvo::cli {

const std::vector<Command>& Commands();
// The command of that name, or nullptr.
const Command* FindCommand(const std::string& name);

}  // namespace kelvo::cli
