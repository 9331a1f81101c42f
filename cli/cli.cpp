/*
 * Turns the argument words into a CommandLine and then acts on it, giving back the process's exit
 * status. Parsing touches no device: it either settles on help, version or a usage error, or on a
 * command name that is known to exist plus the words left for that command. Running answers the
 * first three, and a command's own --help, before a Context is built. Otherwise the command runs
 * in that Context, a failure with a port involved gets a diagnosis line, and the final status goes
 * into the JSON result as well as to the caller.
 */
#include "cli/cli.h"

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/json_writer.h"
#include "cli/runner.h"
#include "cli/usage.h"
#include "ports/port_diagnosis.h"
#include "ports/port_facts.h"
#include "device/connection.h"

namespace kelvo::cli {

namespace {

const char* const kPortText = "give COM<n>, <n> (1..255) or a device path";

// Taken may have moved the index on to the option's value, so the caller's loop steps past both.
// NotGlobal leaves index and line untouched. Stop means the line is complete and must be returned
// as it is.
enum class Global { Taken, NotGlobal, Stop };

// One global option at args[i] (its value too), into `line`; Stop with the
// action set for --help, --version or a usage error.
Global TakeGlobal(const std::vector<std::string>& args, size_t& i, CommandLine& line) {
  GlobalOptions& options = line.options;
  const std::string& a = args[i];
  auto usage = [&](std::string why) {
    line.action = CommandLine::Action::Usage;
    line.error = std::move(why);
    return Global::Stop;
  };
  // The value of "--name VALUE" or "--name=VALUE"; nullopt when missing.
  auto value = [&](const std::string& name) -> std::optional<std::string> {
    // "--port=3" yields "3", and "--port=" yields an empty string that the option's own check then
    // judges. In the separate form the next word is taken whatever it looks like, so "--port
    // --json" reads "--json" as the port.
    if (a.size() > name.size() && a.compare(0, name.size() + 1, name + "=") == 0)
      return a.substr(name.size() + 1);
    if (i + 1 >= args.size()) return std::nullopt;
    return args[++i];
  };
  // Matches the bare name or the name followed by '=', so a longer word such as "--portable" is
  // not mistaken for --port.
  auto is = [&](const char* name) { return a == name || a.rfind(std::string(name) + "=", 0) == 0; };
  if (is("--port")) {
    const auto v = value("--port");
    if (!v) return usage("--port needs a value");
    if (!PortOptionNumber(*v)) return usage("bad port '" + *v + "': " + kPortText);
    // The last --port wins in `port`, while `ports` keeps each one in order for the commands that
    // accept several.
    options.port = *v;
    options.ports.push_back(*v);
    options.portFrom = "--port";
  } else if (is("--baud")) {
    const auto v = value("--baud");
    if (!v) return usage("--baud needs a value");
    std::string why;
    const auto rate = BaudOption(*v, &why);
    if (!rate) return usage(why);
    options.baud = *rate;
  } else if (a == "--dump" || a == "-v" || a == "--verbose") {
    options.dump = true;
  } else if (a == "-q" || a == "--quiet") {
    options.quiet = true;
  } else if (a == "--json") {
    options.json = true;
  } else {
    return Global::NotGlobal;
  }
  return Global::Taken;
}

}  // namespace

// Works in two passes over one index: options up to the command's name, then the words after it.
// Checks that depend on the whole line wait until both are done.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const char* envPort) {
  CommandLine line;
  GlobalOptions& options = line.options;
  auto usage = [&](std::string why) {
    line.action = CommandLine::Action::Usage;
    line.error = std::move(why);
    return line;
  };
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    const Global global = TakeGlobal(args, i, line);
    if (global == Global::Stop) return line;
    if (global == Global::Taken) continue;
    // Recognised here only in front of the command; after the command's name these words go into
    // line.args with the command's own.
    if (a == "--yes" || a == "-y") {
      options.yes = true;
    } else if (a == "--help" || a == "-h" || a == "--version" || a == "-V") {
      line.action = a == "--help" || a == "-h" ? CommandLine::Action::Help : CommandLine::Action::Version;
      // "kelvo --help --json" asks for the document as "kelvo --json --help" does.
      for (size_t k = i + 1; k < args.size() && args[k] != "--"; ++k)
        if (args[k] == "--json") options.json = true;
      return line;
    } else if (!a.empty() && a[0] == '-') {
      return usage("unknown option " + a);
    } else {
      break;
    }
  }
  // With no command the error text stays empty, which RunCli takes as the cue to print the full
  // usage instead of a one-line message.
  if (i >= args.size()) {
    if (options.quiet && options.dump) return usage("-q and -v (or --dump) exclude each other");
    return usage("");
  }
  line.command = args[i++];
  // The global options may follow the command too ("kelvo info --json"), up
  // to a "--"; everything else is the command's own.
  for (; i < args.size(); ++i) {
    if (args[i] == "--") {
      // The "--" itself is passed along too, so the command can still tell where its options end.
      line.args.insert(line.args.end(), args.begin() + static_cast<long>(i), args.end());
      break;
    }
    const Global global = TakeGlobal(args, i, line);
    if (global == Global::Stop) return line;
    if (global == Global::NotGlobal) line.args.push_back(args[i]);
  }
  // Checked only now because the two may stand on either side of the command, as in "kelvo -q info
  // -v".
  if (options.quiet && options.dump) return usage("-q and -v (or --dump) exclude each other");
  // The environment is only a fallback for a missing --port. Its value is not added to `ports`, so
  // it does not count towards the limit on repeated ports below.
  if (options.port.empty() && envPort != nullptr && *envPort != '\0') {
    if (!PortOptionNumber(envPort))
      return usage(std::string("bad port '") + envPort + "' in KELVO_PORT: " + kPortText);
    options.port = envPort;
    options.portFrom = "KELVO_PORT";
  }
  // "help info" is rewritten to "info --help" and answered by RunCli. The name still passes the
  // lookup below, so "help" with an unknown name is a usage error.
  if (line.command == "help") {
    if (line.args.empty()) {
      line.action = CommandLine::Action::Help;
      return line;
    }
    line.command = line.args[0];
    line.args = {"--help"};
  }
  if (FindCommand(line.command) == nullptr) return usage("unknown command '" + line.command + "'");
  if (options.ports.size() > 1 && line.command != "update")
    return usage("--port is given once (only kelvo update takes several)");
  line.action = CommandLine::Action::Run;
  return line;
}

int RunCli(const std::vector<std::string>& args, FILE* out, FILE* err, FILE* in,
           const char* envPort, Clock* clock, SerialBackend* serial) {
  return RunCli(ParseCommandLine(args, envPort), out, err, in, clock, serial);
}

int RunCli(const CommandLine& line, FILE* out, FILE* err, FILE* in, Clock* clock, SerialBackend* serial) {
  switch (line.action) {
    case CommandLine::Action::Help:
      if (line.options.json)
        std::fprintf(out, "%s\n", UsageJson().c_str());
      else
        PrintUsage(out);
      return kExitOk;
    case CommandLine::Action::Version:
      std::fprintf(out, "%s\n", (line.options.json ? VersionJson() : VersionText()).c_str());
      return kExitOk;
    case CommandLine::Action::Usage:
      if (line.error.empty()) {
        PrintUsage(err);
      } else {
        std::fprintf(err, "kelvo: %s (see kelvo --help)\n", line.error.c_str());
      }
      // The message for people goes to err and the JSON document to out, so a reader of out gets a
      // result for a usage error as well.
      if (line.options.json) {
        JsonWriter json;
        json.BeginObject().Key("command").String(line.command).Key("outcome").String("usage");
        json.Key("detail").String(line.error.empty() ? "no command given" : line.error);
        json.Key("exit").Number(kExitUsage).EndObject();
        std::fprintf(out, "%s\n", json.Text().c_str());
      }
      return kExitUsage;
    case CommandLine::Action::Run:
      break;
  }
  // The dereference relies on ParseCommandLine having refused unknown names; a caller that fills
  // in a CommandLine itself must keep to that.
  const Command& command = *FindCommand(line.command);
  for (const std::string& a : line.args) {
    if (a == "--help" || a == "-h") {
      if (line.options.json)
        std::fprintf(out, "%s\n", CommandUsageJson(command).c_str());
      else
        std::fputs(CommandUsageText(command).c_str(), out);
      return kExitOk;
    }
  }
  Context context(line.options, out, err, in, clock, serial);
  context.command = command.name;
  int code = RunCommand(context, command, line.args);
  context.feedback.FinishProgress();
  // After the memo's own lines about a port that would not open or a device
  // that did not answer: one line with the port, its device and the cause.
  if (code != kExitOk && code != kExitUsage && code != kExitNoData && !Interrupted() &&
      (context.portNumber != 0 || !context.portGivenAs.empty())) {
    PortDiagnosis diagnosis =
        DiagnoseOpenFailure(context.serial, *MakeSystemView(), context.PortName(), context.portDevice);
    // Silence is named as the cause only when the diagnosis found no problem with the port itself,
    // so a more specific cause is not overwritten.
    if (diagnosis.problem == PortProblem::None && context.deviceSilent)
      diagnosis.problem = PortProblem::NoAnswer;
    if (const std::string text = DiagnosisLine(diagnosis); !text.empty()) context.Error(text);
  }
  // A run that a signal ended has wound down through the normal close path
  // (port released, its settings restored); its status says which signal
  // stopped it, as the shell's would: 130 for SIGINT, 143 for SIGTERM.
  if (Interrupted()) code = ExitForSignal(InterruptSignal());
  // Comes after the signal's status has replaced `code`, so the JSON and the process's exit status
  // agree.
  context.FinishJson(code);
  std::fflush(out);
  std::fflush(err);
  return code;
}

}  // namespace kelvo::cli
