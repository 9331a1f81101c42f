// kelvo [global options] COMMAND [ARGS]: see cli/cli.h.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/desktop_programs.h"

int main(int argc, char** argv) {
  // kelvo plot paints with Qt, whose fonts need a GUI application rather than
  // the core one every other command runs in: plot makes its own.
  const std::vector<std::string> given(argv + 1, argv + argc);
  const kelvo::cli::CommandLine line = kelvo::cli::ParseCommandLine(given, std::getenv("KELVO_PORT"));
  const bool plot = line.action == kelvo::cli::CommandLine::Action::Run && line.command == "plot";
  const std::shared_ptr<void> runtime = plot ? nullptr : kelvo::StartConsoleProgram(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return kelvo::cli::RunCli(args, stdout, stderr, stdin, std::getenv("KELVO_PORT"));
}
