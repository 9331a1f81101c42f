/*
 * Fills the marks of a bash completion template from the table of commands, so that the shell
 * offers what the entries declare. Three builders write case arms, for option values, for each
 * command's own options and for its arguments; the other marks become blank-separated lists. The
 * arms go in before the lists, so a list mark within an arm's text is filled in as well.
 */
#include "cli/completion_script.h"

#include <sstream>

#include "device/baud_rates.h"

namespace kelvo::cli {
namespace {

constexpr const char* kArm = "        ";  // a case arm's indent in the template

// What completing to `values` does in the script, up to the arm's end.
std::string Action(const Values& values) {
  switch (values.kind) {
    // The text goes in unescaped, so an entry must not contain the quote that encloses it. The
    // "--" keeps compgen from taking a typed "-o" for an option of its own.
    case Values::Kind::Words: return "COMPREPLY=($(compgen -W \"" + values.text + "\" -- \"$cur\"))";
    case Values::Kind::List: return "_kelvo_list \"" + values.text + "\"";
    // Single quotes keep bash from expanding a pattern such as @(svg|png) before _filedir gets it.
    case Values::Kind::Files: return "_filedir '" + values.text + "'";
    case Values::Kind::Folders: return "_filedir -d";
    case Values::Kind::Nothing: break;
  }
  return "";
}

std::string Join(const std::vector<std::string>& words, const char* between) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : between) + w;
  return text;
}

std::string OptionValueArms(const std::vector<Command>& commands) {
  std::string out;
  for (const Command& c : commands) {
    for (const Option& o : c.options) {
      if (o.global || o.value.empty()) continue;
      // Command and option form one quoted pattern: --output with the alias -o in convert gives
      // "convert --output" | "convert -o" as the arm's head.
      std::vector<std::string> patterns = {"\"" + c.name + " " + o.name + "\""};
      if (!o.alias.empty()) patterns.push_back("\"" + c.name + " " + o.alias + "\"");
      out += kArm + Join(patterns, " | ") + ")\n";
      // A value that completes to nothing is offered nothing, not files.
      if (o.values.kind != Values::Kind::Nothing) out += std::string(kArm) + "    " + Action(o.values) + "\n";
      out += std::string(kArm) + "    return\n";
      out += std::string(kArm) + "    ;;\n";
    }
  }
  return out;
}

std::string CommandOptionArms(const std::vector<Command>& commands) {
  std::string out;
  for (const Command& c : commands) {
    std::vector<std::string> names;
    for (const Option& o : c.options) {
      if (o.global) continue;
      names.push_back(o.name);
      if (!o.alias.empty()) names.push_back(o.alias);
    }
    // A command without options of its own gets no arm, so nothing here sets own for it.
    if (!names.empty()) out += std::string(kArm) + "    " + c.name + ") own=\"" + Join(names, " ") + "\" ;;\n";
  }
  return out;
}

std::string ArgumentArms(const std::vector<Command>& commands) {
  std::string out;
  for (const Command& c : commands) {
    out += kArm + c.name + ")\n";
    if (!c.words.empty()) {
      std::vector<std::string> names;
      for (const Word& w : c.words) names.insert(names.end(), w.names.begin(), w.names.end());
      // The && at the line's end carries over to the action on the next line, so the words are
      // offered for the first argument only. A command with words never has its operands written.
      out += std::string(kArm) + "    ((args == 0)) &&\n";
      out += std::string(kArm) + "        " + Action(Values::Choices(Join(names, " "))) + "\n";
    } else if (c.operands.kind != Values::Kind::Nothing) {  // else: nothing to offer
      out += std::string(kArm) + "    " + Action(c.operands) + "\n";
    }
    out += std::string(kArm) + "    ;;\n";
  }
  return out;
}

// "-q, --quiet" and "--port PORT": the option's spellings.
std::string GlobalOptionNames(const std::vector<UsageOption>& options) {
  std::vector<std::string> names;
  for (const UsageOption& o : options) {
    std::istringstream words(o.option);
    for (std::string w; words >> w;) {
      // The comma has to go before the word is kept, or "-q," would be offered. A value's name
      // such as PORT fails the dash test below.
      if (w.back() == ',') w.pop_back();
      if (w[0] == '-') names.push_back(w);
    }
  }
  names.push_back("--help");
  return Join(names, " ");
}

void Replace(std::string& text, const std::string& mark, const std::string& by) {
  // The search goes on behind the inserted text, so a mark contained in its own replacement cannot
  // keep the loop running forever.
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
    text.replace(at, mark.size(), by);
}

// A mark alone on its line: the line goes, its text takes its place.
void ReplaceLine(std::string& text, const std::string& mark, const std::string& lines) {
  // The mark's line break is taken too, since the arms bring their own; with no arms the line
  // vanishes. Blanks before the mark would stay.
  Replace(text, mark + "\n", lines);
}

}  // namespace

std::string CompletionScript(const std::string& script, const std::vector<Command>& commands,
                             const std::vector<UsageOption>& globalOptions) {
  std::string text = script;
  std::vector<std::string> names;
  for (const Command& c : commands) names.push_back(c.name);
  std::vector<std::string> rates;
  for (uint32_t rate : BaudRateTable) rates.push_back(std::to_string(rate));
  ReplaceLine(text, "@OPTION_VALUES@", OptionValueArms(commands));
  ReplaceLine(text, "@COMMAND_OPTIONS@", CommandOptionArms(commands));
  ReplaceLine(text, "@ARGUMENTS@", ArgumentArms(commands));
  Replace(text, "@COMMANDS@", Join(names, " "));
  Replace(text, "@GLOBAL_OPTIONS@", GlobalOptionNames(globalOptions));
  Replace(text, "@BAUD_RATES@", Join(rates, " "));
  return text;
}

}  // namespace kelvo::cli
