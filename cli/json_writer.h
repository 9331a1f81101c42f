// A small JSON writer for the command line's --json outputs: values are
// appended in order, commas and quoting are taken care of. Texts are UTF-8;
// bytes that are not valid UTF-8 become U+FFFD so the output always parses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ports/port_facts.h"

namespace kelvo::cli {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next member of the object being written.
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view text);
  JsonWriter& Number(long long value);
  // A number with at most `decimals` digits after the point (trailing zeros
  // dropped); not-a-number and infinities are written as null.
  JsonWriter& Decimal(double value, int decimals);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  const std::string& Text() const { return text_; }

 private:
  void BeforeValue();

  std::string text_;
  // One entry per open object or array: true until its first member.
  std::vector<bool> first_;
  bool afterKey_ = false;
};

// A JSON string literal of the text, quotes included.
std::string JsonQuoted(std::string_view text);

// One port as an object: com, path and device always, then byId, usb and the
// USB facts that are known (unknown ones are left out).
void WritePortFacts(JsonWriter& json, const PortFacts& facts);

}  // namespace kelvo::cli
