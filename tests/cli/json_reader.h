// Reads JSON text back into values, so that the tests check what a JSON
// consumer gets from `kelvo --json`, not the bytes of the writer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::cli::test {

struct JsonValue {
  enum class Type { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  // A member of an object; a Null value when there is none.
  const JsonValue& operator[](const std::string& key) const {
    static const JsonValue none;
    const auto it = members.find(key);
    return it == members.end() ? none : it->second;
  }
  bool Has(const std::string& key) const { return members.count(key) != 0; }
};

// The value of the whole text (blanks around it allowed); nullopt when the
// text is not exactly one JSON value.
std::optional<JsonValue> ParseJson(const std::string& text);

}  // namespace kelvo::cli::test
