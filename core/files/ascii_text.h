// Small ASCII text checks and conversions shared by the core and the command
// line (file names, process ids, option values): bytes outside A-Z and 0-9
// are taken as they are.
#pragma once

#include <string>

namespace kelvo {

// The text with A-Z as a-z.
inline std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Decimal digits only: no sign, no blanks; false for an empty text.
inline bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace kelvo
