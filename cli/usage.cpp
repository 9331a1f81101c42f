/*
 * Builds the help and version output, as plain text and as JSON documents. The option table below
 * feeds both forms, and the command list is read from Commands() at each call, so text and
 * document agree. The JSON functions embed the finished text of their plain counterparts and add
 * the same facts as separate fields. They share Done, which must come last because it closes the
 * outermost object. Everything is returned as a string except by PrintUsage, which writes to the
 * stream it is given.
 */
#include "cli/usage.h"

#include <vector>

#include "cli/commands.h"
#include "cli/json_writer.h"
#include "device/connection.h"

namespace kelvo::cli {
namespace {

// The order here is the order in the usage and in the JSON. A line break inside a text is layout:
// UsageText indents after it, while UsageJson turns it into a blank.
constexpr UsageOption kGlobalOptions[] = {
    {"--port PORT",
     "COM<n>, <n> or a device path; default: KELVO_PORT, else the\n"
     "first port that answers (map links, ttyACM*, ttyUSB*; never\n"
     "ttyS* unless named)"},
    {"--baud BPS", "line rate: 4800, 9600, 19200, 38400, 57600, 115200, 230400 or\n460800 (the default)"},
    {"-q, --quiet", "only results and errors"},
    {"-v, --verbose", "more: adds the receive dump (as --dump)"},
    {"--dump", "show the receive dump (hex) for every command"},
    {"--json",
     "the result as one JSON document on standard output, also\n"
     "when the command fails (with outcome and detail); with\n"
     "--help or --version their text as a document"},
    {"-y, --yes", "answer Yes to every question"},
    {"-V, --version", "print the version"},
};

// The text on one line, for the document.
std::string OneLine(const char* text) {
  std::string line = text;
  for (char& c : line)
    if (c == '\n') c = ' ';
  return line;
}

// The document's end, as every document of a run has it.
std::string Done(JsonWriter& json) {
  // Needs the outermost object still open and every inner array closed; the text is taken only
  // after EndObject.
  json.Key("outcome").String("done").Key("exit").Number(kExitOk).EndObject();
  return json.Text();
}

}  // namespace

std::vector<UsageOption> UsageOptions() { return {std::begin(kGlobalOptions), std::end(kGlobalOptions)}; }

std::string UsageText() {
  std::string text =
      "usage: kelvo [--port PORT] [--baud BPS] [-q|-v] [--json] [--yes] COMMAND [ARGS]\n"
      "       kelvo --version\n"
      "\n"
      "Service tool for the Kelvo GPS track logger on a serial port. Results go to\n"
      "standard output; progress, device messages and diagnostics to standard error.\n"
      "The global options may also follow the command.\n"
      "\n";
  for (const UsageOption& o : kGlobalOptions) {
    std::string head = "  " + std::string(o.option);
    // Pads to the column where the descriptions start. "  -V, --version" has 15 characters and
    // gets two blanks; resize would also cut a head longer than 17, so a longer option needs a
    // wider column here and in the continuation indent.
    head.resize(17, ' ');
    std::string line = head;
    for (const char* c = o.text; *c != '\0'; ++c) {
      line += *c;
      // Continuation lines start under the first one, so this width must equal that of the head.
      if (*c == '\n') line += std::string(17, ' ');
    }
    text += line + "\n";
  }
  text += "\ncommands:\n";
  for (const Command& c : Commands()) text += "  " + c.Synopsis() + "\n";
  text +=
      "\n"
      "exit status: 0 done, 1 failed, 2 usage error (nothing was touched),\n"
      "3 no log data to download, 130 interrupted (Ctrl-C), 143 stopped (SIGTERM).\n"
      "\n"
      "'kelvo COMMAND --help' tells more about one command.\n";
  return text;
}

void PrintUsage(FILE* to) { std::fputs(UsageText().c_str(), to); }

std::string CommandUsageText(const Command& command) {
  return "usage: kelvo [global options] " + command.Synopsis() + "\n\n" + command.Help() + "\n";
}

std::string VersionText() {
  // Starting from a std::string makes each + a string concatenation; two character pointers could
  // not be added.
  return std::string("kelvo ") + KELVO_PROJECT_VERSION + " (Kelvo Updater " + kProgramVersion + ")";
}

std::string UsageJson() {
  JsonWriter json;
  json.BeginObject().Key("command").String("help").Key("usage").String(UsageText());
  json.Key("commands").BeginArray();
  for (const Command& c : Commands())
    json.BeginObject().Key("name").String(c.name).Key("synopsis").String(c.Synopsis()).EndObject();
  json.EndArray().Key("options").BeginArray();
  for (const UsageOption& o : kGlobalOptions)
    json.BeginObject().Key("option").String(o.option).Key("text").String(OneLine(o.text)).EndObject();
  json.EndArray();
  return Done(json);
}

std::string CommandUsageJson(const Command& command) {
  JsonWriter json;
  json.BeginObject().Key("command").String(command.name);
  json.Key("usage").String(CommandUsageText(command)).Key("synopsis").String(command.Synopsis());
  return Done(json);
}

std::string VersionJson() {
  JsonWriter json;
  json.BeginObject().Key("command").String("version");
  json.Key("version").String(KELVO_PROJECT_VERSION).Key("programVersion").String(kProgramVersion);
  json.Key("text").String(VersionText());
  return Done(json);
}

}  // namespace kelvo::cli
