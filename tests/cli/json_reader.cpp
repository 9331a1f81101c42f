/*
 * Turns JSON text into a tree of JsonValue by recursive descent, or gives nothing if the text does
 * not parse. One cursor runs over the text: a value's first character picks the reader for it,
 * arrays and objects call back for their contents, and each reader that succeeds leaves the cursor
 * just past what it took. A failure is passed straight up, and the half-built tree is dropped.
 */
#include "json_reader.h"

#include <cstdlib>

namespace kelvo::cli::test {
namespace {

class Reader {
 public:
  explicit Reader(const std::string& text) : s_(text) {}

  // Expects a newly made v: false sets only the type and null sets nothing, so both rely on the
  // defaults of JsonValue.
  bool Value(JsonValue& v) {
    Blanks();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') return Object(v);
    if (c == '[') return Array(v);
    if (c == '"') {
      v.type = JsonValue::Type::String;
      return String(v.text);
    }
    if (Word("true")) {
      v.type = JsonValue::Type::Bool;
      v.boolean = true;
      return true;
    }
    if (Word("false")) {
      v.type = JsonValue::Type::Bool;
      return true;
    }
    if (Word("null")) return true;
    return Number(v);
  }
  bool AtEnd() {
    Blanks();
    return i_ == s_.size();
  }

 private:
  void Blanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  // Moves the cursor only on a match, so the next word can be tried from the same place. In
  // "truex" the x is left for the caller, which refuses it.
  bool Word(const char* w) {
    const std::string word(w);
    if (s_.compare(i_, word.size(), word) != 0) return false;
    i_ += word.size();
    return true;
  }
  bool Number(JsonValue& v) {
    const char* start = s_.c_str() + i_;
    char* end = nullptr;
    v.number = std::strtod(start, &end);
    // strtod alone would also take leading blanks, "+5", ".5" or "inf"; the first character must
    // be a minus sign or a digit.
    if (end == start || (*start != '-' && (*start < '0' || *start > '9'))) return false;
    i_ += static_cast<size_t>(end - start);
    v.type = JsonValue::Type::Number;
    return true;
  }
  // Three bytes are enough because the code comes from four hex digits, at most FFFF. For example,
  // E9 becomes C3 A9, and 20AC becomes E2 82 AC.
  static void Utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  bool String(std::string& out) {
    ++i_;  // the opening quote
    while (i_ < s_.size()) {
      const char c = s_[i_++];
      if (c == '"') return true;
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
      // text would be refused.
      if (static_cast<unsigned char>(c) < 0x20) return false;  // must be escaped
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return false;
      const char e = s_[i_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          if (i_ + 4 > s_.size()) return false;
          const std::string hex = s_.substr(i_, 4);
          char* end = nullptr;
          const unsigned long code = std::strtoul(hex.c_str(), &end, 16);
          // All four characters must be used: "00g1" stops at the g and fails.
          if (end != hex.c_str() + 4) return false;
          i_ += 4;
          Utf8(out, static_cast<uint32_t>(code));
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool Array(JsonValue& v) {
    v.type = JsonValue::Type::Array;
    ++i_;
    Blanks();
    // The empty array is handled first because the loop demands a value, which is also why "[1,]"
    // fails.
    if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
    while (true) {
      JsonValue item;
      if (!Value(item)) return false;
      v.items.push_back(std::move(item));
      Blanks();
      if (i_ >= s_.size()) return false;
      if (s_[i_] == ']') return ++i_, true;
      if (s_[i_++] != ',') return false;
    }
  }
  bool Object(JsonValue& v) {
    v.type = JsonValue::Type::Object;
    ++i_;
    Blanks();
    if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
    while (true) {
      Blanks();
      std::string key;
      if (i_ >= s_.size() || s_[i_] != '"' || !String(key)) return false;
      Blanks();
      if (i_ >= s_.size() || s_[i_++] != ':') return false;
      JsonValue member;
      if (!Value(member)) return false;
      // emplace leaves an existing key alone and reports false.
      if (!v.members.emplace(key, std::move(member)).second) return false;  // a repeated key
      Blanks();
      if (i_ >= s_.size()) return false;
      if (s_[i_] == '}') return ++i_, true;
      if (s_[i_++] != ',') return false;
    }
  }

  // Only a reference, so the text must outlive the reader.
  const std::string& s_;
  size_t i_ = 0;
};

}  // namespace

std::optional<JsonValue> ParseJson(const std::string& text) {
  Reader reader(text);
  JsonValue v;
  // AtEnd refuses anything but blanks after the value, such as "1 2".
  if (!reader.Value(v) || !reader.AtEnd()) return std::nullopt;
  return v;
}

}  // namespace kelvo::cli::test
