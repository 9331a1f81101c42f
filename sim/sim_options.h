// Command-line options of kelvo-sim. Each module of the simulator declares
// the options it reads with a static SimOption, so that --help lists them all.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kelvo::sim {

struct OptionDef {
  std::string name;  // without the leading dashes
  std::string help;
  bool takesValue = true;
  bool repeatable = false;
};

void DeclareOption(OptionDef def);
const std::vector<OptionDef>& DeclaredOptions();

struct SimOption {
  explicit SimOption(OptionDef def) { DeclareOption(std::move(def)); }
};

class Options {
 public:
  // Parses argv; on error returns false with the reason in Error().
  bool Parse(int argc, char** argv);
  const std::string& Error() const { return error_; }

  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  std::string Text(const std::string& name, const std::string& fallback = {}) const;
  // Decimal, or hexadecimal with 0x.
  long long Int(const std::string& name, long long fallback) const;
  std::vector<std::string> All(const std::string& name) const;
  // Replaces the option's values (none: the option is not given).
  void Set(const std::string& name, const std::vector<std::string>& values);

 private:
  std::multimap<std::string, std::string> values_;
  std::string error_;
};

long long ParseNumber(const std::string& text, bool* ok = nullptr);

}  // namespace kelvo::sim
