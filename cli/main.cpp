// kelvo [global options] COMMAND [ARGS]: see cli/cli.h.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "frontend/desktop_programs.h"

int main(int argc, char** argv) {
  const std::shared_ptr<void> runtime = kelvo::StartConsoleProgram(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return kelvo::cli::RunCli(args, stdout, stderr, stdin, std::getenv("KELVO_PORT"));
}
