// kelvo [--port PORT] [--baud BPS] [--dump] [--yes] COMMAND [ARGS]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/context.h"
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
      "  --baud BPS   line rate, default 460800\n"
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
    if (a == "--port") {
      options.port = value("--port");
    } else if (a.rfind("--port=", 0) == 0) {
      options.port = a.substr(7);
    } else if (a == "--baud" || a.rfind("--baud=", 0) == 0) {
      const std::string v = a == "--baud" ? value("--baud") : a.substr(7);
      auto n = kelvo::cli::ParseInteger(v);
      if (!n) {
        std::fprintf(stderr, "kelvo: --baud takes a number of bits per second\n");
        return kelvo::cli::kExitUsage;
      }
      options.baud = static_cast<long>(*n);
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
  const int code = command->run(context, args);
  context.form.FinishProgress();
  return code;
}
