// The checks of a command's values before the device is touched: console
// bytes, serial numbers, user names and self-test items.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/command.h"
#include "cli_capture.h"

namespace kelvo::cli {
namespace {

using kelvo::test::Captured;

// `kelvo ARGS` with KELVO_PORT as given (null: unset).
Captured Kelvo(const std::vector<std::string>& args, const char* envPort = nullptr) {
  return kelvo::test::RunCaptured(args, envPort);
}

// The command line sends only what is plainly a hex byte: the window's
// lenient parse would turn "0xA0" into 0A and "hello world" into ED.
TEST(CliArguments, ConsoleBytesTakeOnlyHexPairs) {
  struct Good {
    std::string text;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Good> good = {
      {"A0 A2 01", {0xA0, 0xA2, 0x01}},
      {"0xA0,0xA2, 0X1f", {0xA0, 0xA2, 0x1F}},
      {"a0a2", {0xA0, 0xA2}},
      {" ,ff,, 00 ", {0xFF, 0x00}},
  };
  for (const Good& g : good) {
    std::string why;
    EXPECT_EQ(ConsoleBytesArgument(g.text, &why), std::optional<std::vector<uint8_t>>(g.bytes)) << g.text;
  }
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"hello world", "\"hello\""}, {"A0 ABC", "\"ABC\""},  {"0xA0A2", "\"0xA0A2\""},
      {"0x", "\"0x\""},             {"A0;A2", "\"A0;A2\""}, {"G1", "\"G1\""},
      {" , ", "no bytes"},
  };
  for (const auto& [text, named] : bad) {
    std::string why;
    EXPECT_FALSE(ConsoleBytesArgument(text, &why)) << text;
    EXPECT_NE(why.find(named), std::string::npos) << text << ": " << why;
  }
  // Refused before the port, exit 2, naming the token.
  const Captured r = Kelvo({"--port", "/nonexistent/kelvo-test-port", "console", "A0 A2", "hello world"});
  EXPECT_EQ(r.code, kExitUsage);
  EXPECT_NE(r.err.find("kelvo console: not a hex byte: \"hello\""), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Open COM port error!"), std::string::npos) << r.err;
}

TEST(CliArguments, SerialNumberAndUserName) {
  std::string why;
  EXPECT_EQ(SerialNumberArgument(" 12 34 ", &why), 1234u);
  EXPECT_EQ(SerialNumberArgument("000000007", &why), 7u);
  EXPECT_EQ(SerialNumberArgument("999999999", &why), 999999999u);
  EXPECT_EQ(SerialNumberArgument("+5", &why), 5u);
  // The window's box texts say why.
  EXPECT_EQ(SerialNumberArgument("-5", &why), std::nullopt);
  EXPECT_EQ(why, "SNO format Error(0~999999999)!");
  EXPECT_EQ(SerialNumberArgument("1234567890", &why), std::nullopt);
  EXPECT_EQ(why, "SNO format Error!");
  EXPECT_EQ(SerialNumberArgument("12x", &why), std::nullopt);
  EXPECT_NE(why.find("\"12x\" is not a decimal number"), std::string::npos) << why;
  EXPECT_EQ(UserNameArgument(" Ann ", &why), "Ann");
  EXPECT_EQ(UserNameArgument("ABCDEFGHIJKLMNO", &why), "ABCDEFGHIJKLMNO");  // 15
  EXPECT_EQ(UserNameArgument("ABCDEFGHIJKLMNOP", &why), std::nullopt);
  EXPECT_EQ(why, "Username format Error(1~15 char)!");
  EXPECT_EQ(UserNameArgument("   ", &why), std::nullopt);
  EXPECT_EQ(why, "Username format Error(1~15 char)!");
  // Not silently another name: "Jane Doe" is refused, not written as "JaneDoe".
  EXPECT_EQ(UserNameArgument(" Jane Doe ", &why), std::nullopt);
  EXPECT_EQ(why, "the user name takes no blanks: \"Jane Doe\" would be written as \"JaneDoe\"; give it as one word");
  EXPECT_EQ(UserNameArgument("del\x7f", &why), std::nullopt);

  const auto items = TestItemsArgument("gps,,rtc,gps", &why);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  EXPECT_STREQ((*items)[0]->shortName, "gps");
  EXPECT_STREQ((*items)[1]->shortName, "rtc");
}

}  // namespace
}  // namespace kelvo::cli
