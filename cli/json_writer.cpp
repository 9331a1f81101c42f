/*
 * Builds JSON by appending to one string, with a stack of flags that decides where commas go. Key
 * and the value methods go through BeforeValue, which writes a due comma, or nothing right after a
 * key; opening an object or array pushes a flag and closing it pops one. The writer takes the
 * order of calls as given, so callers must pair each Begin with its End and write a Key before
 * every value inside an object.
 */
#include "cli/json_writer.h"

#include <cmath>
#include <cstdio>

namespace kelvo::cli {
namespace {

// Length of the valid UTF-8 sequence at text[i], or 0.
size_t Utf8Length(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  size_t n = 0;
  unsigned min = 0;
  unsigned cp = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) n = 2, min = 0x80, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) n = 3, min = 0x800, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) n = 4, min = 0x10000, cp = c & 0x07;
  else return 0;
  // A sequence cut off by the end of the text counts as invalid; without this check the loop below
  // would read past the end.
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Refuses overlong forms, values beyond U+10FFFF and surrogates: C0 80 decodes to 0, which is
  // under the two-byte minimum of 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string JsonQuoted(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c >= 0x80) {
      const size_t n = Utf8Length(text, i);
      if (n == 0) {
        // One byte is replaced and the scan goes on at the next, so a stray byte swallows no valid
        // text after it; E2 82 at the end of the text gives two U+FFFD.
        out += "\xEF\xBF\xBD";
        ++i;
        continue;
      }
      out.append(text.substr(i, n));
      i += n;
      continue;
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out + "\"";
}

// A value after its key takes no comma; otherwise the innermost flag decides. In [1,2] the 1 finds
// true and clears it, and the 2 finds false and writes the comma. At the top level the stack is
// empty and nothing is written.
void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) text_ += ',';
    first_.back() = false;
  }
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  text_ += '{';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  text_ += '}';
  first_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  text_ += '[';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  text_ += ']';
  first_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  BeforeValue();
  text_ += JsonQuoted(name);
  text_ += ':';
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  BeforeValue();
  text_ += JsonQuoted(text);
  return *this;
}

JsonWriter& JsonWriter::Number(long long value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Decimal(double value, int decimals) {
  // Left to Null before BeforeValue runs: Null calls it too, and two calls for one value would put
  // a stray comma inside an array or object.
  if (!std::isfinite(value)) return Null();
  BeforeValue();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string text = buf;
  // Zeros go only when there is a point, so 100 without decimals stays 100, while 2.50 becomes 2.5
  // and 3.00 becomes 3.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // With two decimals -0.001 prints as -0.00 and is trimmed to -0, hence the plain 0.
  if (text == "-0") text = "0";
  text_ += text;
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  text_ += "null";
  return *this;
}

void WritePortFacts(JsonWriter& json, const PortFacts& f) {
  json.BeginObject();
  json.Key("com").Number(f.com);
  json.Key("path").String(f.path);
  json.Key("device").String(f.device);
  auto optional = [&json](const char* name, const std::string& value) {
    if (!value.empty()) json.Key(name).String(value);
  };
  optional("byId", f.byId);
  json.Key("usb").Bool(f.usb);
  optional("vendorId", f.vendorId);
  optional("productId", f.productId);
  optional("manufacturer", f.manufacturer);
  optional("product", f.product);
  optional("serial", f.serial);
  json.EndObject();
}

}  // namespace kelvo::cli
