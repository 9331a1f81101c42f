// Subcommands of `kelvo`, the exit codes they share, and the parser of a
// subcommand's own arguments. The commands themselves are listed in one table
// (commands.h), in the order `kelvo --help` shows them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::cli {

class Context;

// The exit codes of `kelvo` (README and --help list them):
inline constexpr int kExitOk = 0;      // the command did what it was asked
inline constexpr int kExitFailed = 1;  // the device, the port or a file let it down
inline constexpr int kExitUsage = 2;   // the command line is wrong; nothing was touched
inline constexpr int kExitNoData = 3;  // the device's log holds no points: nothing to download
// 130: stopped by Ctrl-C (kExitInterrupted), 143 by SIGTERM (ExitForSignal, interrupt.h).

struct Command {
  std::string name;
  std::string synopsis;  // e.g. "convert FILE [--split] [--open]"
  std::string help;      // what it does, its options
  // args: what follows the command name. Returns the exit code.
  std::function<int(Context&, const std::vector<std::string>&)> run;
};

// A small parser for a subcommand's own arguments: flags ("--split"),
// options with a value ("-o FILE", "--block-kb 8", "--block-kb=8") and
// positional words. Anything unknown is a usage error.
class ArgParser {
 public:
  ArgParser& Flag(std::string name, bool* target);
  ArgParser& Option(std::string name, std::string* target, std::string alias = {});
  // Parses; on error returns false and Error() says why.
  bool Parse(const std::vector<std::string>& args);
  const std::vector<std::string>& Positional() const { return positional_; }
  const std::string& Error() const { return error_; }

 private:
  struct Definition {
    std::string name;
    std::string alias;
    bool* flag = nullptr;
    std::string* value = nullptr;
  };
  std::vector<Definition> definitions_;
  std::vector<std::string> positional_;
  std::string error_;
};

// Whole decimal number, or nullopt.
std::optional<long long> ParseInteger(const std::string& text);

}  // namespace kelvo::cli
