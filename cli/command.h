// A subcommand of `kelvo` as one entry of the table (commands.h): what it is
// called and takes, what its help and the man page say of it, the members it
// adds to the JSON document, what it needs before its work can start, and the
// work. The runner (runner.h) parses its options, refuses, connects and
// reports the outcome; the help (usage.h), the man page (manual_page.h) and
// the bash completion (completion_script.h) are written from the same entry.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "device/connection.h"
#include "feedback/operation_result.h"

namespace kelvo::cli {

class Context;

// The exit codes of `kelvo` (README and --help list them):
inline constexpr int kExitOk = 0;      // the command did what it was asked
inline constexpr int kExitFailed = 1;  // the device, the port or a file let it down
inline constexpr int kExitUsage = 2;   // the command line is wrong; nothing was touched
inline constexpr int kExitNoData = 3;  // the device's log holds no points: nothing to download
// 130: stopped by Ctrl-C (kExitInterrupted), 143 by SIGTERM (ExitForSignal, interrupt.h).

// What a value or an argument completes to in the shell.
struct Values {
  enum class Kind { Nothing, Words, List, Files, Folders };
  Kind kind = Kind::Nothing;
  // Words: the choices; List: the choices of a comma-separated list; both
  // blank-separated. Files: the extension pattern ("sbp", "@(svg|png)").
  std::string text = {};

  static Values Choices(std::string words) { return {Kind::Words, std::move(words)}; }
  static Values ListOf(std::string words) { return {Kind::List, std::move(words)}; }
  static Values FilesOf(std::string pattern) { return {Kind::Files, std::move(pattern)}; }
  static Values AnyFolder() { return {Kind::Folders, {}}; }
};

// An option of a command: "-o, --output FILE".
struct Option {
  std::string name = {};   // "--output"
  std::string alias = {};  // "-o", or empty
  std::string value = {};  // what its value is called ("FILE"); empty: a flag
  // Its row in the command's help, its line breaks those of the help; empty:
  // the help tells of it in its text.
  std::string help = {};
  Values values = {};
  // A global option the command's help explains (stats --json): taken
  // before the command sees its arguments, never parsed as its own.
  bool global = false;

  // "-o, --output FILE": the row's head.
  std::string Head() const;
};

// Words a command takes as its first argument, explained in one row of its
// help ("nmea-on/nmea-off  route the ...").
struct Word {
  std::vector<std::string> names = {};
  std::string help = {};
};

// A member the command adds to its JSON document, and what it holds.
struct Figure {
  std::string key = {};
  std::string text = {};
};

// The arguments after the command's name, read by its options: each option
// under its name (an alias is its name), the rest in order.
class Arguments {
 public:
  // Reads `given` by `options` (global ones left out). False with `why` for
  // an option not among them, a value given to a flag or an option without
  // its value. A "--" makes all after it positional.
  bool Parse(const std::vector<Option>& options, const std::vector<std::string>& given, std::string* why);
  // The arguments as given, not parsed.
  static Arguments AsGiven(std::vector<std::string> given);

  // A flag given, or an option given a value (an empty one too).
  bool Has(const std::string& option) const { return values_.count(option) != 0; }
  // The option's value (the last one given); empty when it was not given.
  const std::string& Value(const std::string& option) const;
  const std::vector<std::string>& Positional() const { return positional_; }

 private:
  std::map<std::string, std::string> values_;
  std::vector<std::string> positional_;
};

// How a command's work ended: its exit code and, when it knows them better,
// its outcome in the core's words and why.
struct Ending {
  Ending(int code) : exit(code) {}
  // Done exits 0, Refused 2 (the device would not take the value), anything
  // else 1; the outcome's name, and the detail when it did not succeed.
  Ending(const OperationResult& result);
  int exit;
  std::string outcome;
  std::string detail;
};

// What a command makes of its arguments: an exit code when it is done
// already (a usage error, a refusal, or a command that needs nothing), or
// the work to do once the runner has met its needs.
class Plan {
 public:
  using Step = std::function<Ending(Context&)>;
  Plan(int exit) : exit_(exit) {}
  template <class Work, class = std::enable_if_t<std::is_invocable_v<Work&, Context&>>>
  Plan(Work work) : step_(std::move(work)) {}

  // The connection's mode (Data Link unless given).
  Plan& InMode(OperationMode mode) {
    mode_ = mode;
    return *this;
  }
  // A Yes is needed to do `what` ("erase the track memory"), in place of the
  // entry's; empty: none is.
  Plan& AskingYesTo(std::string what) {
    yes_ = std::move(what);
    return *this;
  }

  bool done() const { return !step_; }
  int exit() const { return exit_; }
  const Step& step() const { return step_; }
  OperationMode mode() const { return mode_; }
  const std::optional<std::string>& yes() const { return yes_; }

 private:
  int exit_ = kExitOk;
  Step step_;
  OperationMode mode_ = OperationMode::DataLink;
  std::optional<std::string> yes_;
};

// What the runner sees to before the work starts.
enum class Needs {
  Nothing,
  Port,    // the port chosen (--port, KELVO_PORT or the search), not opened
  Device,  // the device connected (Data Link mode unless the plan says), and disconnected after
};

// How a usage error is told, after "kelvo NAME: WHY": "(see kelvo NAME
// --help)" on the same line, the synopsis on a line of its own, or nothing.
enum class UsageLine { SeeHelp, Synopsis, Plain };

// What the document of --json is: the run's object (command, the figures,
// outcome, detail, exit), a list of objects of the figures, or an object of
// the figures alone.
enum class Document { Run, List, Own };

struct Command {
  std::string name = {};
  std::string arguments = {};  // the synopsis after the name: "FILE [--csv] [--degrees]"
  // What it does: the help's first lines. Its rows follow (the words, then
  // the options that have a help), then `more`.
  std::string help = {};
  std::vector<Word> words = {};
  std::vector<Option> options = {};
  std::string more = {};
  // What the man page tells beyond the help, in paragraphs (blank lines
  // between them).
  std::string manual = {};
  std::vector<Figure> json = {};
  Document document = Document::Run;
  Needs needs = Needs::Nothing;
  // What a Yes is asked for ("clear the log"): without a terminal to answer
  // and without --yes, the run is refused before anything is touched.
  std::string yes = {};
  UsageLine usage = UsageLine::SeeHelp;
  // The arguments are handed over as given (raw bytes, or none at all).
  bool rawArguments = false;
  // What the arguments that are not options complete to (the first one to
  // `words` when there are words).
  Values operands = {};
  std::function<Plan(Context&, const Arguments&)> run = {};

  // "convert FILE... [-o DIR] ...": the name and its arguments.
  std::string Synopsis() const;
  // The help after the usage line: the text, the rows and the rest.
  std::string Help() const;
  // The option of that name or alias, or nullptr.
  const Option* FindOption(const std::string& name) const;
};

// Whole decimal number, or nullopt.
std::optional<long long> ParseInteger(const std::string& text);

}  // namespace kelvo::cli
