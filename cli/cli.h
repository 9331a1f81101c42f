// `kelvo` as a function of its arguments: the global options, the usage, the
// version and the run of one command. main() only hands over the process's
// arguments, streams and environment.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/context.h"
#include "cli/usage.h"

namespace kelvo::cli {

struct CommandLine {
  enum class Action { Run, Help, Version, Usage };
  Action action = Action::Usage;
  GlobalOptions options;
  std::string command;             // Run: the command's name
  std::vector<std::string> args;   // Run: what follows it
  std::string error;               // Usage: why; empty when no command was given
};

// Reads the global options (before the command) and the command. KELVO_PORT
// (`envPort`, null when unset) is the port when --port is not given; it is
// checked as --port is. "help COMMAND" is "COMMAND --help".
CommandLine ParseCommandLine(const std::vector<std::string>& args, const char* envPort);

// Runs `kelvo` on its parsed command line; the exit code. The clock and
// serial ports are the system's unless given.
int RunCli(const CommandLine& line, FILE* out, FILE* err, FILE* in, Clock* clock = nullptr,
           SerialBackend* serial = nullptr);
// The same with the arguments after the program name, parsed first.
int RunCli(const std::vector<std::string>& args, FILE* out, FILE* err, FILE* in,
           const char* envPort, Clock* clock = nullptr, SerialBackend* serial = nullptr);

}  // namespace kelvo::cli
