/*
 * Turns a command line into option values and positional arguments, and lays out a command's table
 * entry as help text. Parsing files each value under the option's main name, so later lookups ask
 * for "--output" even when "-o" was typed. Help gathers the rows of words and options first,
 * because the widest head must be known before a row can be laid out.
 */
#include "cli/command.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace kelvo::cli {

std::string Option::Head() const {
  std::string head = alias.empty() ? name : alias + ", " + name;
  return value.empty() ? head : head + " " + value;
}

bool Arguments::Parse(const std::vector<Option>& options, const std::vector<std::string>& given,
                      std::string* why) {
  bool onlyPositional = false;
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string& a = given[i];
    // A lone "-" and an empty string are positional, being shorter than two characters. "-5" is
    // not: it is looked up as an option unless "--" came before it.
    if (onlyPositional || a.size() < 2 || a[0] != '-') {
      positional_.push_back(a);
      continue;
    }
    if (a == "--") {
      onlyPositional = true;
      continue;
    }
    std::string name = a;
    std::optional<std::string> inlineValue;
    // Only the long form is split, at its first "=": "--a=b=c" gives the value "b=c", while "-o=x"
    // is looked up whole.
    if (auto eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
      name = a.substr(0, eq);
      inlineValue = a.substr(eq + 1);
    }
    const auto option = std::find_if(options.begin(), options.end(), [&](const Option& o) {
      return !o.global && (o.name == name || (!o.alias.empty() && o.alias == name));
    });
    if (option == options.end()) {
      *why = "unknown option " + name;
      return false;
    }
    if (option->value.empty()) {
      if (inlineValue) {
        *why = name + " takes no value";
        return false;
      }
      // operator[] makes an empty entry, which is enough for Has() to see the flag.
      values_[option->name];
      continue;
    }
    if (inlineValue) {
      values_[option->name] = *inlineValue;
    } else if (i + 1 < given.size()) {
      // Takes the next argument whatever it looks like, even "--"; ++i keeps the loop from reading
      // it again.
      values_[option->name] = given[++i];
    } else {
      *why = name + " needs a value";
      return false;
    }
  }
  return true;
}

Arguments Arguments::AsGiven(std::vector<std::string> given) {
  Arguments arguments;
  arguments.positional_ = std::move(given);
  return arguments;
}

const std::string& Arguments::Value(const std::string& option) const {
  // Static because the caller gets a reference, which must outlive this call.
  static const std::string none;
  const auto it = values_.find(option);
  return it == values_.end() ? none : it->second;
}

Ending::Ending(const OperationResult& result)
    : exit(result.outcome == Outcome::Done      ? kExitOk
           : result.outcome == Outcome::Refused ? kExitUsage
                                                : kExitFailed),
      outcome(OutcomeName(result.outcome)),
      detail(result.ok() ? std::string() : result.detail) {}

std::string Command::Synopsis() const { return arguments.empty() ? name : name + " " + arguments; }

namespace {

// A row of a help: the head in a column `width` wide after two blanks, the
// text's further lines under its first.
std::string Row(const std::string& head, const std::string& text, size_t width) {
  std::string row = "  " + head;
  // width must be at least head.size(), as the subtraction is unsigned. With width 6 and head "-o"
  // the text starts at column 2 + 2 + 6 = 10, the same width + 4 that indents its further lines.
  row.append(width - head.size() + 2, ' ');
  for (char c : text) {
    row += c;
    if (c == '\n') row.append(width + 4, ' ');
  }
  return row;
}

}  // namespace

std::string Command::Help() const {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const Word& w : words) {
    std::string head;
    for (const std::string& n : w.names) head += (head.empty() ? "" : "/") + n;
    rows.emplace_back(head, w.help);
  }
  for (const Option& o : options)
    if (!o.help.empty()) rows.emplace_back(o.Head(), o.help);
  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  std::string text = help;
  for (const auto& [head, rowText] : rows) {
    text += '\n';
    text += Row(head, rowText, width);
  }
  if (!more.empty()) {
    text += '\n';
    text += more;
  }
  return text;
}

const Option* Command::FindOption(const std::string& wanted) const {
  for (const Option& o : options)
    if (o.name == wanted || (!o.alias.empty() && o.alias == wanted)) return &o;
  return nullptr;
}

std::optional<long long> ParseInteger(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // strtoll tells of an overflow through errno but does not clear it on success, so an old error
  // would refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
  return v;
}

}  // namespace kelvo::cli
