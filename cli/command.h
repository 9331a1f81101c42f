// Subcommands of `kelvo`. Each cmd_*.cpp file registers its own with a static
// Registrar, so adding a subcommand touches no other file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::cli {

class Context;

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Command {
  std::string name;
  std::string synopsis;  // e.g. "convert FILE [--split] [--open]"
  std::string help;      // what it does, its options
  // args: what follows the command name. Returns the exit code.
  std::function<int(Context&, const std::vector<std::string>&)> run;
};

void RegisterCommand(Command command);
const std::vector<Command>& Commands();

struct Registrar {
  explicit Registrar(Command command) { RegisterCommand(std::move(command)); }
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
