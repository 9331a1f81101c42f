// Texts from the device on the screen and in file names.
#include <gtest/gtest.h>

#include "device/device_text.h"

namespace kelvo {
namespace {

TEST(DeviceText, ControlCharactersAreEscapedAndFileNamesKeepSafeCharacters) {
  struct Case {
    std::string device, shown, inFileName;
  };
  // Both conversions work byte by byte: the two bytes of é and the 0x7f after them give three
  // escapes or three underscores. A backslash is displayed unescaped but replaced in file names.
  const std::vector<Case> cases = {
      {"bob", "bob", "bob"},
      {"\x1b]0;PWN\a\x1b[2J", "\\x1b]0;PWN\\x07\\x1b[2J", "_]0;PWN__[2J"},
      {"a\nkelvo: done", "a\\x0akelvo: done", "a_kelvo: done"},
      {"../../etc", "../../etc", ".._.._etc"},
      {"C:\\x", "C:\\x", "C:_x"},
      {"caf\xc3\xa9\x7f", "caf\\xc3\\xa9\\x7f", "caf___"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // The failure label is the escaped text; streaming c.device would print raw control bytes.
    EXPECT_EQ(DisplayText(c.device), c.shown) << c.shown;
    EXPECT_EQ(FileNameText(c.device), c.inFileName) << c.shown;
  }
}

}  // namespace
}  // namespace kelvo
