// The checks of a command's values, made before the device is touched: a
// value that does not fit is a usage error (exit 2), never sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/test_items.h"

namespace kelvo::cli {

// set-serial: blanks are removed, then the window's checks with its box texts
// as `why`: at most 9 characters, a decimal number (a sign allowed), 0 to
// 999999999.
std::optional<uint32_t> SerialNumberArgument(const std::string& text, std::string* why);

// set-user: blanks are removed, then 1 to 15 printable ASCII characters
// (`why` for a length outside: the window's box text).
std::optional<std::string> UserNameArgument(const std::string& text, std::string* why);

// selftest --items: comma-separated short names (rtc,sfm,...), each once, in
// the order given; empty entries are skipped, an empty list is refused.
std::optional<std::vector<const TestItem*>> TestItemsArgument(const std::string& text,
                                                              std::string* why);

// convert --formats: comma-separated of nmea, plt, gpx, kml, each at most once.
struct ConversionFormats {
  bool nmea = true, plt = true, gpx = true, kml = true;
};
std::optional<ConversionFormats> ConversionFormatsArgument(const std::string& text, std::string* why);

// console: hex bytes separated by blanks or commas, each two hex digits,
// optionally prefixed by 0x ("A0,A2", "0xA0 0xA2"); a token without the
// prefix may hold several pairs ("A0A2"). Anything else is refused and `why`
// names the first token that is not a hex byte.
std::optional<std::vector<uint8_t>> ConsoleBytesArgument(const std::string& text, std::string* why);

}  // namespace kelvo::cli
