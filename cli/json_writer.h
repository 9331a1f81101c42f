// A small writer of JSON text for `kelvo --json`: objects, arrays, strings,
// numbers and booleans, written compactly in the order they are added.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::cli {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next value inside an object.
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view text);
  JsonWriter& Number(int64_t value);
  JsonWriter& Bool(bool value);

  // Shorthands for a member of an object.
  JsonWriter& Member(std::string_view name, std::string_view text) { return Key(name).String(text); }
  JsonWriter& Member(std::string_view name, const char* text) { return Key(name).String(text); }
  JsonWriter& Member(std::string_view name, int64_t value) { return Key(name).Number(value); }
  JsonWriter& Member(std::string_view name, bool value) { return Key(name).Bool(value); }

  const std::string& Text() const { return text_; }

 private:
  void BeforeValue();

  std::string text_;
  // Per open object or array: whether it holds a value yet.
  std::vector<bool> hasValue_;
  bool afterKey_ = false;
};

// A JSON string literal, quotes included. Valid UTF-8 is kept; control
// characters and bytes that are not UTF-8 (a device's name may hold any
// byte) are written as \u escapes, the latter read as Latin-1.
std::string JsonString(std::string_view text);

}  // namespace kelvo::cli
