/*
 * Turns the text of command-line values into typed values or refuses it. On success a function
 * returns the value and leaves `why` alone; on refusal it returns nullopt and puts one sentence
 * for the user into `why`, which is written without a null check and so must point to a string.
 * Lists are read from left to right, and the first bad entry ends the reading, so a half-read list
 * is never returned. The functions keep no state between calls and can be called in any order.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "device/device_settings.h"

namespace kelvo::cli {

namespace {

// Removes the space character alone. A tab stays in the text, and the serial number check then
// refuses it as not decimal.
std::string WithoutBlanks(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

}  // namespace

// Length, form and sign are checked in this order, and the first check to fail picks the text. "12
// 34" is read as 1234.
std::optional<uint32_t> SerialNumberArgument(const std::string& text, std::string* why) {
  // The checks and box texts of the window's serial number field.
  const std::string digits = WithoutBlanks(text);
  // A sign counts towards the nine characters, so "+999999999" is refused here. The limit also
  // keeps the conversion at the end within 32 bits.
  if (digits.size() > 9) {
    *why = "SNO format Error!";
    return std::nullopt;
  }
  // Index of the first digit, past an optional sign. For empty text or a lone sign it equals the
  // size, which the next test refuses.
  const size_t first = !digits.empty() && (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
  const bool decimal = first < digits.size() && std::all_of(digits.begin() + static_cast<long>(first),
                                                            digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!decimal) {
    *why = SerialNotNumberText(digits);
    return std::nullopt;
  }
  // Only a negative value other than zero is refused: "-5" fails, "-00" passes as 0. `digits`
  // cannot be empty here, since the decimal test has passed.
  if (digits[0] == '-' && digits.find_first_not_of("-0") != std::string::npos) {
    *why = "SNO format Error(0~999999999)!";
    return std::nullopt;
  }
  return static_cast<uint32_t>(std::stoul(digits.substr(first)));
}

// "  K1 " becomes "K1", while "K 1" is refused before its length is looked at.
std::optional<std::string> UserNameArgument(const std::string& text, std::string* why) {
  // Blanks around the name are dropped; a blank inside it would be dropped
  // too (as the window does), writing another name than the one given.
  const size_t first = text.find_first_not_of(' ');
  // For text of blanks alone both searches find nothing; the test on `first` then yields an empty
  // name, since substr would throw for such a start. The length check refuses that name.
  const size_t last = text.find_last_not_of(' ');
  const std::string given = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  if (given.find(' ') != std::string::npos) {
    *why = "the user name takes no blanks: \"" + given + "\" would be written as \"" + WithoutBlanks(given) +
           "\"; give it as one word";
    return std::nullopt;
  }
  const std::string name = given;
  if (name.empty() || name.size() > kUserNameInputMax) {
    *why = "Username format Error(1~15 char)!";
    return std::nullopt;
  }
  for (char c : name) {
    // Compared as unsigned, so bytes from 0x80 up count as large values whether or not char is
    // signed. A letter outside ASCII in UTF-8 is refused at its first byte.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x21 || u > 0x7E) {
      *why = "the user name takes printable ASCII characters only";
      return std::nullopt;
    }
  }
  return name;
}

// The list holds pointers to the items the lookup returns, not copies; the caller must not free
// them.
std::optional<std::vector<const TestItem*>> TestItemsArgument(const std::string& text,
                                                              std::string* why) {
  std::vector<const TestItem*> chosen;
  std::stringstream list(text);
  std::string word;
  std::set<std::string> seen;
  while (std::getline(list, word, ',')) {
    if (word.empty()) continue;
    const TestItem* item = FindTestItemByShortName(word);
    if (item == nullptr) {
      std::string names;
      for (const TestItem& t : kTestItems) names += std::string(names.empty() ? "" : ",") + t.shortName;
      *why = "unknown item " + word + "; items: " + names;
      return std::nullopt;
    }
    // insert reports false for a name already seen, so a repeat is dropped without an error:
    // "rtc,sfm,rtc" gives rtc, then sfm.
    if (seen.insert(word).second) chosen.push_back(item);
  }
  if (chosen.empty()) {
    *why = "--items needs at least one item";
    return std::nullopt;
  }
  return chosen;
}

std::optional<ConversionFormats> ConversionFormatsArgument(const std::string& text,
                                                          std::string* why) {
  // The struct's own defaults are all true, so the flags are cleared first; otherwise "gpx" would
  // select all four.
  ConversionFormats formats{false, false, false, false};
  std::stringstream list(text);
  std::string word;
  bool any = false;
  while (std::getline(list, word, ',')) {
    // Points at the flag the word stands for. An empty word matches none, so "nmea,,plt" is
    // refused, unlike in the item list.
    bool* chosen = word == "nmea"  ? &formats.nmea
                   : word == "plt" ? &formats.plt
                   : word == "gpx" ? &formats.gpx
                   : word == "kml" ? &formats.kml
                                   : nullptr;
    if (chosen == nullptr) {
      *why = "unknown format '" + word + "'; formats: nmea,plt,gpx,kml";
      return std::nullopt;
    }
    // The flag doubles as the record of what was already named.
    if (*chosen) {
      *why = "format " + word + " given twice";
      return std::nullopt;
    }
    *chosen = any = true;
  }
  if (!any) {
    *why = "--formats needs at least one of nmea,plt,gpx,kml";
    return std::nullopt;
  }
  return formats;
}

std::optional<std::vector<uint8_t>> ConsoleBytesArgument(const std::string& text, std::string* why) {
  auto hexValue = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == ' ' || text[pos] == ',') {
      ++pos;
      continue;
    }
    // `pos` stands on a character that is no separator, so the token holds at least one character
    // and the loop moves on.
    const size_t end = text.find_first_of(" ,", pos);
    const std::string token = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end;
    // "0x" alone does not count as prefixed; it is then read as two digits and refused for its
    // 'x'.
    const bool prefixed = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
    const std::string digits = prefixed ? token.substr(2) : token;
    // "A0A2" gives two bytes, "A0A" fails for its odd length, and "0xA0A2" fails because a prefix
    // allows one pair only.
    bool good = !digits.empty() && digits.size() % 2 == 0 && (!prefixed || digits.size() == 2);
    for (char c : digits) good = good && hexValue(c) >= 0;
    if (!good) {
      *why = "not a hex byte: \"" + token + "\" (give bytes as A0 or 0xA0, separated by blanks or commas)";
      return std::nullopt;
    }
    for (size_t i = 0; i < digits.size(); i += 2)
      bytes.push_back(static_cast<uint8_t>(hexValue(digits[i]) * 16 + hexValue(digits[i + 1])));
  }
  if (bytes.empty()) {
    *why = "no bytes to send";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace kelvo::cli
