#include "device/device_text.h"

namespace kelvo {

std::string DisplayText(std::string_view deviceText) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(deviceText.size());
  for (const char ch : deviceText) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string FileNameText(std::string_view deviceText) {
  std::string out(deviceText);
  for (char& ch : out) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F || c == '/' || c == '\\') ch = '_';
  }
  return out;
}

}  // namespace kelvo
