/*
 * Keeps the options that static objects declare and matches the command line against them. Parse
 * stores each value as raw text in a multimap, and the readers look it up by name. Text becomes a
 * number only when Int is called, so a malformed number gives the caller's fallback and not a
 * parse error.
 */
#include "sim/sim_options.h"

#include <cstdlib>

namespace kelvo::sim {

namespace {
// The list lives inside the function so that it exists on first use, whichever file's static
// SimOption is constructed first.
std::vector<OptionDef>& Definitions() {
  static std::vector<OptionDef> definitions;
  return definitions;
}
}  // namespace

void DeclareOption(OptionDef def) { Definitions().push_back(std::move(def)); }
const std::vector<OptionDef>& DeclaredOptions() { return Definitions(); }

// Base 0 lets the prefix choose the base: 0x10 is 16 and 010 is octal 8. For "12k" the result is
// 12 but ok is false, because text is left over.
long long ParseNumber(const std::string& text, bool* ok) {
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (ok) *ok = !text.empty() && end != nullptr && *end == '\0';
  return v;
}

bool Options::Parse(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) != 0) {
      error_ = "unexpected argument " + a;
      return false;
    }
    a = a.substr(2);
    std::string value;
    bool hasInline = false;
    if (auto eq = a.find('='); eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      hasInline = true;
    }
    const OptionDef* def = nullptr;
    for (const OptionDef& s : Definitions())
      if (s.name == a) def = &s;
    if (def == nullptr) {
      error_ = "unknown option --" + a;
      return false;
    }
    if (def->takesValue && !hasInline) {
      if (i + 1 >= argc) {
        error_ = "--" + a + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    // The last occurrence of a non-repeatable option wins; without the erase the multimap would
    // keep both values.
    if (!def->repeatable && values_.count(a)) values_.erase(a);
    values_.emplace(a, value);
  }
  return true;
}

std::string Options::Text(const std::string& name, const std::string& fallback) const {
  auto it = values_.find(name);
  return it == values_.end() ? fallback : it->second;
}

long long Options::Int(const std::string& name, long long fallback) const {
  auto it = values_.find(name);
  if (it == values_.end()) return fallback;
  bool ok = false;
  const long long v = ParseNumber(it->second, &ok);
  return ok ? v : fallback;
}

std::vector<std::string> Options::All(const std::string& name) const {
  std::vector<std::string> out;
  auto range = values_.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
  return out;
}

void Options::Set(const std::string& name, const std::vector<std::string>& values) {
  values_.erase(name);
  for (const std::string& v : values) values_.emplace(name, v);
}

}  // namespace kelvo::sim
