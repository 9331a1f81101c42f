// The hexadecimal console line.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "recorded_feedback.h"
#include "protocol/service_console.h"

namespace kelvo {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks the console line from the typed text to the bytes on the port. ParseHexCommand pairs up
// the hexadecimal digits in order and skips other characters, so 0xA0 0xA2 is read as 0 A 0 0 A 2
// and gives 0A 00 A2; an odd last digit is dropped. TXClick sends the bytes, echoes them and polls
// for an answer through two waits, but ends early, with a message box, if no port is open or the
// line is too long.
TEST(ParseHexCommandTest, Table) {
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"01 02 0A FF", {0x01, 0x02, 0x0A, 0xFF}},
      {"A0,A2", {0xA0, 0xA2}},
      {"a0a2", {0xA0, 0xA2}},
      {"0xA0 0xA2", {0x0A, 0x00, 0xA2}},
      {"ABC", {0xAB}},
      {"G1 2H", {0x12}},
      {"", {}},
      {"zz", {}},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(ParseHexCommand(text), bytes) << text;
}

struct ConsoleFixture : ::testing::Test {
  test::ScriptedBackend backend;
  test::ManualClock clock;
  test::CountingPump pump;
  RecordedFeedback form;
  SerialChannel channel{backend, clock, pump, form};
  PacketLink link{channel, form};
  // Each counter read moves the clock by 1 ms, so a poll cycle makes one port read and the read
  // counts in the tests are exact.
  void SetUp() override { clock.step = 1000; }
  void Open() {
    channel.openPort = channel.OpenSerialPort("COM3", "460800,N,8,1", channel.port, kRingSize, kReadBufferSize);
  }
  // The TX button on `text`: how the console ended, its box shown.
  ConsoleOutcome Send(const std::string& text) { return form.Present(TXClick(link, text)).console; }
};

TEST_F(ConsoleFixture, NoPortOpenSendsNothing) {
  EXPECT_EQ(Send("01 02"), ConsoleOutcome::PortNotOpen);
  EXPECT_EQ(form.boxes, std::vector<std::string>{"Port not enabled error!"});
  EXPECT_EQ(backend.reads, 0);
}

TEST_F(ConsoleFixture, SendsRawBytesEchoesAndKeepsReading) {
  Open();
  // Called on the write, so the answer is queued before the waits begin and its dump follows the
  // TX echo.
  backend.respond = [&](const Bytes&) { backend.Queue({0x55, 0xAA}); };
  EXPECT_EQ(Send("01 02 0A FF"), ConsoleOutcome::Sent);
  EXPECT_EQ(backend.written, (Bytes{0x01, 0x02, 0x0A, 0xFF}));
  EXPECT_EQ(form.memoBin, "\r\nT:01 02 0A FF\r\nTX:01 02 0A FF \r\n\r\n55 AA ");
  // Both waits ran their whole budgets: 201 + 1201 poll cycles.
  EXPECT_EQ(backend.reads, 1402);
}

// The window keeps its lenient parse, and its dump shows what went out when
// that differs from what was typed.
TEST_F(ConsoleFixture, DumpShowsTheBytesSentBesideTheTypedText) {
  Open();
  EXPECT_EQ(Send("0xA0 0xA2"), ConsoleOutcome::Sent);
  EXPECT_EQ(backend.written, (Bytes{0x0A, 0x00, 0xA2}));
  EXPECT_EQ(form.memoBin, "\r\nT:0xA0 0xA2\r\nTX:0A 00 A2 \r\n");
}

TEST_F(ConsoleFixture, NoCompletePairSendsAndEchoesNothingButStillWaits) {
  Open();
  EXPECT_EQ(Send("C"), ConsoleOutcome::NothingToSend);
  EXPECT_TRUE(backend.written.empty());
  EXPECT_EQ(form.memoBin, "");
  EXPECT_EQ(backend.reads, 1402);
}

TEST_F(ConsoleFixture, OverlongLineIsRefused) {
  Open();
  EXPECT_EQ(Send(std::string(122, '1')), ConsoleOutcome::Refused);
  EXPECT_TRUE(backend.written.empty());
  EXPECT_EQ(form.boxes, std::vector<std::string>{
                            "Command line too long: at most 121 characters are accepted. Nothing was sent."});
  EXPECT_EQ(backend.reads, 0);  // and no wait
  EXPECT_EQ(Send(std::string(121, '1')), ConsoleOutcome::Sent);
  // 121 digits make 60 pairs, and the odd one is dropped.
  EXPECT_EQ(backend.written.size(), 60u);
}

}  // namespace
}  // namespace kelvo
