// The subcommands of `kelvo`, one table in the order `kelvo --help` lists
// them. A new command is a function returning its Command (name, synopsis,
// help, run) in a cmd_*.cpp file and one line in the table of commands.cpp.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"

namespace kelvo::cli {

const std::vector<Command>& Commands();
// The command of that name, or nullptr.
const Command* FindCommand(const std::string& name);

// The entries of the table, one per cmd_*.cpp function.
Command PortsCommand();
Command InfoCommand();
Command DownloadCommand();
Command ClearCommand();
Command ConvertCommand();
Command ShowCommand();
Command StatsCommand();
Command PlotCommand();
Command UpdateCommand();
Command SetSerialCommand();
Command SetUserCommand();
Command ControlCommand();
Command SelftestCommand();
Command BatteryCommand();
Command TrkCommand();
Command TrkToRmcCommand();
Command ConsoleCommand();
#ifndef _WIN32
Command DoctorCommand();  // POSIX only: it reads /proc, /sys and the groups
#endif

}  // namespace kelvo::cli
