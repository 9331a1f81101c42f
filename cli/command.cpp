/*
 * Splits a subcommand's arguments into positional words and values stored straight in the caller's
 * variables. Flag and Option must be called before Parse, and the variables they point to must
 * still exist when it runs. Parse stops at the first error, keeping what it stored before that.
 * Option values stay text; callers convert numbers with ParseInteger.
 */
#include "cli/command.h"

#include <cerrno>
#include <cstdlib>

namespace kelvo::cli {

ArgParser& ArgParser::Flag(std::string name, bool* target) {
  definitions_.push_back({std::move(name), {}, target, nullptr});
  return *this;
}

ArgParser& ArgParser::Option(std::string name, std::string* target, std::string alias) {
  definitions_.push_back({std::move(name), std::move(alias), nullptr, target});
  return *this;
}

bool ArgParser::Parse(const std::vector<std::string>& args) {
  bool onlyPositional = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and an empty argument count as positional words.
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
    // Splitting at '=' is for "--" names: "--first=50" yields 50, while "-o=x" is looked up whole.
    if (auto eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
      name = a.substr(0, eq);
      inlineValue = a.substr(eq + 1);
    }
    const Definition* def = nullptr;
    for (const Definition& s : definitions_) {
      if (s.name == name || (!s.alias.empty() && s.alias == name)) def = &s;
    }
    if (def == nullptr) {
      error_ = "unknown option " + name;
      return false;
    }
    if (def->flag != nullptr) {
      if (inlineValue) {
        error_ = name + " takes no value";
        return false;
      }
      *def->flag = true;
      continue;
    }
    if (inlineValue) {
      *def->value = *inlineValue;
    } else if (i + 1 < args.size()) {
      *def->value = args[++i];
    } else {
      error_ = name + " needs a value";
      return false;
    }
  }
  return true;
}

std::optional<long long> ParseInteger(const std::string& text) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // "12x" stops at 'x' and an overflow sets errno; both give nullopt.
  if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
  return v;
}

}  // namespace kelvo::cli
