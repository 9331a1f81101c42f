// kelvo [global options] COMMAND [ARGS]: see cli/cli.h.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/desktop_programs.h"

int main(int argc, char** argv) {
  // The command line as given, read once, before any runtime sees it.
  const kelvo::cli::CommandLine line =
      kelvo::cli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::getenv("KELVO_PORT"));
  // kelvo plot paints with Qt, whose fonts need a GUI application rather than
  // the core one every other command runs in: plot makes its own.
  const bool plot = line.action == kelvo::cli::CommandLine::Action::Run && line.command == "plot";
  const std::shared_ptr<void> runtime = plot ? nullptr : kelvo::StartConsoleProgram(argc, argv);
  return kelvo::cli::RunCli(line, stdout, stderr, stdin);
}
