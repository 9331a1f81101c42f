// kelvo [--port PORT] [--baud BPS] [--dump] [--yes] COMMAND [ARGS]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/context.h"
#include "cli/interrupt.h"
#include "frontend/desktop_programs.h"

namespace {

using kelvo::cli::Command;
using kelvo::cli::Commands;

void PrintUsage(FILE* to) {
  std::fputs(
      "usage: kelvo [--port PORT] [--baud BPS] [--dump] [--yes] COMMAND [ARGS]\n"
      "\n"
      "Service tool for the Kelvo GPS track logger on a serial port.\n"
      "\n"
      "  --port PORT  COM<n>, <n> or a device path (default: the first port of the map)\n"
      "  --baud BPS   line rate: 4800, 9600, 19200, 38400, 57600, 115200, 230400 or\n"
      "               460800 (the default)\n"
      "  --dump       show the receive dump (hex) for every command\n"
      "  --yes        answer Yes to every question\n"
      "\n"
      "commands:\n",
      to);
  for (const Command& c : Commands()) std::fprintf(to, "  %s\n", c.synopsis.c_str());
  std::fputs("\n'kelvo COMMAND --help' tells more about one command.\n", to);
}

const Command* Find(const std::string& name) {
  for (const Command& c : Commands())
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::shared_ptr<void> runtime = kelvo::StartConsoleProgram(argc, argv);
  kelvo::cli::GlobalOptions options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kelvo: %s needs a value\n", name);
        std::exit(kelvo::cli::kExitUsage);
      }
      return argv[++i];
    };
    if (a == "--port" || a.rfind("--port=", 0) == 0) {
      options.port = a == "--port" ? value("--port") : a.substr(7);
      if (!kelvo::cli::PortOptionNumber(options.port)) {
        std::fprintf(stderr, "kelvo: bad port '%s': give COM<n>, <n> (1..255) or a device path\n",
                     options.port.c_str());
        return kelvo::cli::kExitUsage;
      }
    } else if (a == "--baud" || a.rfind("--baud=", 0) == 0) {
      const std::string v = a == "--baud" ? value("--baud") : a.substr(7);
      std::string why;
      const auto rate = kelvo::cli::BaudOption(v, &why);
      if (!rate) {
        std::fprintf(stderr, "kelvo: %s\n", why.c_str());
        return kelvo::cli::kExitUsage;
      }
      options.baud = *rate;
    } else if (a == "--dump") {
      options.dump = true;
    } else if (a == "--yes" || a == "-y") {
      options.yes = true;
    } else if (a == "--help" || a == "-h") {
      PrintUsage(stdout);
      return kelvo::cli::kExitOk;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "kelvo: unknown option %s\n", a.c_str());
      PrintUsage(stderr);
      return kelvo::cli::kExitUsage;
    } else {
      break;
    }
  }
  if (i >= argc) {
    PrintUsage(stderr);
    return kelvo::cli::kExitUsage;
  }
  std::string name = argv[i++];
  std::vector<std::string> args(argv + i, argv + argc);
  if (name == "help") {
    if (args.empty()) {
      PrintUsage(stdout);
      return kelvo::cli::kExitOk;
    }
    name = args[0];
    args = {"--help"};
  }
  const Command* command = Find(name);
  if (command == nullptr) {
    std::fprintf(stderr, "kelvo: unknown command '%s'\n", name.c_str());
    PrintUsage(stderr);
    return kelvo::cli::kExitUsage;
  }
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::printf("usage: kelvo [global options] %s\n\n%s\n", command->synopsis.c_str(),
                  command->help.c_str());
      return kelvo::cli::kExitOk;
    }
  }
  kelvo::cli::Context context(options, stdout, stderr, stdin);
  int code = command->run(context, args);
  context.form.FinishProgress();
  // After the memo's own lines about a port that would not open: the cause,
  // when the platform's serial backend tells it.
  if (code != kelvo::cli::kExitOk && !kelvo::cli::Interrupted()) {
    const std::string cause = context.serial->OpenFailure();
    if (!cause.empty()) std::fprintf(stderr, "kelvo: COM%d: %s\n", context.portNumber, cause.c_str());
  }
  // A run that a signal ended has wound down through the normal close path
  // (port released, its settings restored); its status says it was stopped.
  if (kelvo::cli::Interrupted()) code = kelvo::cli::kExitInterrupted;
  return code;
}
