// Replies that must not be taken for the answer they seem to be: a reply
// shorter than the fields read from it (the bytes beyond it in ReplyFrame
// are left over from an earlier packet), and a reply that comes after its
// wait gave up, read during the next command (also from kelvo-sim's device
// in this process).
#include <gtest/gtest.h>

#include <functional>

#include "device_fixture.h"
#include "inproc_stack.h"

namespace kelvo::test {
namespace {

using Lines = std::vector<std::string>;

// A packet of a code nobody waits for: it is dropped, but leaves `data` in
// ReplyFrame, where a short reply after it would find the right bytes.
Bytes Leftover(const Bytes& data) { return Frame(0x7E, data); }

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct IntegrityFixture : DeviceFixture {
  // Lines the memo got from `from` on.
  Lines MemoSince(size_t from) const {
    return Lines(form.memo.begin() + static_cast<long>(from), form.memo.end());
  }
  void WriteSerial(const std::string& text) { written = form.Present(settings.WriteSerialNumberText(text)); }
  void WriteUser(const std::string& text) { written = form.Present(settings.WriteUserName(text)); }
  // What the last write and the last self-test returned.
  SettingResult written;
  SelfTestResult tested;
  int VisiblePicture() const { return test.verdict; }
};

// ---------------------------------------------------------------- short replies

struct ShortReplyCase {
  const char* name;
  // Scripts the device and runs the operation (connected unless it connects).
  std::function<void(IntegrityFixture&)> run;
  Lines memo;  // what the operation wrote to the memo
  Lines boxes;
  std::function<void(IntegrityFixture&)> check;
};

void PrintTo(const ShortReplyCase& c, std::ostream* os) { *os << c.name; }

class ShortReply : public IntegrityFixture, public ::testing::WithParamInterface<ShortReplyCase> {};

TEST_P(ShortReply, IsAFailedAnswer) {
  const ShortReplyCase& c = GetParam();
  c.run(*this);
  EXPECT_EQ(form.memo, c.memo);
  EXPECT_EQ(form.boxes, c.boxes);
  c.check(*this);
}

const Bytes kStatus = LoggerStatus(100, 2u * 1024 * 1024, 1234, "bob");

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortReply,
    ::testing::Values(
        ShortReplyCase{
            "LoggerStatusWithoutItsSerialNumber",
            [](IntegrityFixture& f) {
              f.device.AnswerConnection();
              // Eleven data bytes; the twelfth and the user name are left over.
              f.device.replies[kConfig(SUB_LOGGER_STATUS)] = {
                  Leftover(kStatus),
                  Frame(RSP_LOGGER_STATUS, Bytes(kStatus.begin(), kStatus.begin() + 11))};
              f.form.Present(f.connection.Connect(kCom3DataLink));
            },
            {"Device in MTN mode", "Detecting device...", "Device sync OK... ", "FW:KELVO 2.14 ",
             "Logger Status Query Error:Time Out!", "Device disconnected."},
            {"Failed to query configuration"},
            [](IntegrityFixture& f) {
              EXPECT_EQ(f.connection.connected, 0);
              EXPECT_FALSE(f.connection.pagesEnabled);
            }},
        ShortReplyCase{
            "SerialNumberEchoOfThreeBytes",
            [](IntegrityFixture& f) {
              f.ConnectDataLink(77);
              f.device.replies[kConfig(SUB_WRITE_SERIAL)] = {
                  Leftover(Le32(1234)), Frame(RSP_SERIAL_WRITTEN, {0xD2, 0x04, 0x00})};
              f.WriteSerial("1234");
            },
            {"Device Serial Number updated unsuccessfully!"},
            {},
            [](IntegrityFixture& f) {
              EXPECT_EQ(f.connection.deviceInfo.serialNumber, 77u);
              EXPECT_EQ(f.written.outcome, Outcome::Mismatch);
            }},
        ShortReplyCase{
            "UserNameEchoShorterThanTheName",
            [](IntegrityFixture& f) {
              f.ConnectDataLink(1, "eve");
              f.device.replies[kConfig(SUB_WRITE_USERNAME)] = {
                  Leftover(Text0("bob")), Frame(RSP_USERNAME_WRITTEN, {'b', 'o'})};
              f.WriteUser("bob");
            },
            {"Username updated unsuccessfully!"},
            {},
            [](IntegrityFixture& f) { EXPECT_EQ(f.connection.deviceInfo.userName, "eve"); }},
        ShortReplyCase{
            "EmptyUserNameEcho",
            [](IntegrityFixture& f) {
              f.ConnectDataLink(1, "eve");
              f.device.replies[kConfig(SUB_WRITE_USERNAME)] = {Leftover(Text0("bob")),
                                                               Frame(RSP_USERNAME_WRITTEN)};
              f.WriteUser("bob");
            },
            {"Username updated unsuccessfully!"},
            {},
            [](IntegrityFixture& f) { EXPECT_EQ(f.connection.deviceInfo.userName, "eve"); }},
        ShortReplyCase{
            "SelfTestResultOfThreeBytes",
            [](IntegrityFixture& f) {
              f.ConnectDataLink();
              f.device.replies[CMD_BIT_START] = {Frame(RSP_ACK), Leftover(Le32(0x0400002A)),
                                                 Frame(RSP_BIT_RESULT, {0x2A, 0x00, 0x00})};
              f.tested = f.RunTicked();
            },
            {},
            {"BIT acked,but no result ,timeout abort!"},
            [](IntegrityFixture& f) {
              EXPECT_EQ(f.VisiblePicture(), VerdictNoAnswer);
              EXPECT_FALSE(f.tested.resultReceived);
              EXPECT_EQ(f.device.Count(CMD_BIT_VALUES), 0u);
            }},
        ShortReplyCase{
            "BatteryReadingOfOneByte",
            [](IntegrityFixture& f) {
              f.ConnectDataLink();
              f.device.replies[CMD_BIT_START] = {Frame(RSP_ACK),
                                                 Frame(RSP_BIT_RESULT, Le32(0x0400002A))};
              f.device.replies[CMD_BIT_VALUES] = {Leftover({0x1A, 0x10}),
                                                  Frame(RSP_BIT_VALUES, {0x1A})};
              f.tested = f.RunTicked();
            },
            {},
            {},
            [](IntegrityFixture& f) {
              // A reading without its two bytes is no reading: not measured,
              // and the run does not pass.
              EXPECT_TRUE(f.test.batteryShown);
              EXPECT_FALSE(f.test.battery.has_value());  // shown as not measured
              EXPECT_EQ(f.VisiblePicture(), VerdictFailed);
            }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- late replies

// A command whose answer does not come in time, then another: the first
// command's answer arrives during the second exchange, ahead of whatever the
// device answers to the second's first request.
struct LateReplyCase {
  const char* name;
  std::function<void(IntegrityFixture&)> first;  // runs unanswered
  std::vector<Bytes> late;                       // the first command's answers, late
  bool deviceAnswersAfterwards;                  // false: silent from then on
  std::function<void(IntegrityFixture&)> second;  // scripts the device and runs
  Lines memo;                                     // what the second wrote
  Lines boxes;                                    // what the second showed
  std::function<void(IntegrityFixture&)> check;
};

void PrintTo(const LateReplyCase& c, std::ostream* os) { *os << c.name; }

class LateReply : public IntegrityFixture, public ::testing::WithParamInterface<LateReplyCase> {};

TEST_P(LateReply, IsNotTakenForTheNextCommand) {
  const LateReplyCase& c = GetParam();
  ConnectDataLink(77, "eve");
  c.first(*this);
  ASSERT_EQ(link.lastReplyCode, -1);  // the first command's wait ran out

  device.payloads.clear();
  device.answersVersion = c.deviceAnswersAfterwards;
  std::vector<Bytes> late = c.late;
  device.onRequest = [this, &late](const Bytes&) {
    for (auto it = late.rbegin(); it != late.rend(); ++it) backend.incoming.push_front(*it);
    late.clear();
  };
  const size_t memoBefore = form.memo.size();
  form.boxes.clear();
  c.second(*this);
  EXPECT_TRUE(late.empty());  // the late answers did arrive
  EXPECT_EQ(MemoSince(memoBefore), c.memo);
  EXPECT_EQ(form.boxes, c.boxes);
  // The line was settled before the second command went out.
  ASSERT_FALSE(device.payloads.empty());
  EXPECT_EQ(device.payloads[0], (Bytes{CMD_CONFIG, SUB_FW_VERSION}));
  c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateReply,
    ::testing::Values(
        LateReplyCase{
            "SerialNumberEchoOfTheWriteBefore",
            [](IntegrityFixture& f) { f.WriteSerial("1111"); },
            {Frame(RSP_SERIAL_WRITTEN, Le32(1111))},
            true,
            [](IntegrityFixture& f) {
              f.device.replies[kConfig(SUB_WRITE_SERIAL)] = {Frame(RSP_SERIAL_WRITTEN, Le32(2222))};
              f.WriteSerial("2222");
            },
            {"Device Serial Number updated successfully."},
            {},
            [](IntegrityFixture& f) { EXPECT_EQ(f.connection.deviceInfo.serialNumber, 2222u); }},
        LateReplyCase{
            "UserNameEchoOfTheWriteBefore",
            [](IntegrityFixture& f) { f.WriteUser("alice"); },
            {Frame(RSP_USERNAME_WRITTEN, Concat(Text0("alice"), Bytes(10, 0)))},
            true,
            [](IntegrityFixture& f) {
              f.device.replies[kConfig(SUB_WRITE_USERNAME)] = {
                  Frame(RSP_USERNAME_WRITTEN, Concat(Text0("bob"), Bytes(12, 0)))};
              f.WriteUser("bob");
            },
            {"Username updated successfully."},
            {},
            [](IntegrityFixture& f) { EXPECT_EQ(f.connection.deviceInfo.userName, "bob"); }},
        LateReplyCase{
            "AckOfAnotherCommandIsNoRebootAck",
            [](IntegrityFixture& f) { f.settings.RunControl(ControlAction::GpsPowerOff); },
            {Frame(RSP_ACK)},
            true,
            [](IntegrityFixture& f) { f.form.Present(f.settings.RunControl(ControlAction::Reboot)); },  // not answered
            {"Reboot device...", "Device reboot failed!"},
            {},
            [](IntegrityFixture& f) {
              EXPECT_EQ(f.connection.connected, 1);
              EXPECT_EQ(f.device.Count(CMD_REBOOT), 1u);
            }},
        LateReplyCase{
            "AckAndResultOfTheRunBefore",
            [](IntegrityFixture& f) { f.tested = f.RunTicked(); },
            {Frame(RSP_ACK), Frame(RSP_BIT_RESULT, Le32(0))},  // everything failed then
            true,
            [](IntegrityFixture& f) {
              f.device.replies[CMD_BIT_START] = {Frame(RSP_ACK),
                                                 Frame(RSP_BIT_RESULT, Le32(0x0400002A))};
              f.device.replies[CMD_BIT_VALUES] = {Frame(RSP_BIT_VALUES, {0x1A, 0x10})};
              f.tested = f.RunTicked();
            },
            {},
            {},
            [](IntegrityFixture& f) {
              EXPECT_EQ(f.VisiblePicture(), VerdictPassed);
              EXPECT_EQ(f.tested.passed, 0x0400002Au);
              EXPECT_EQ(f.test.battery, uint16_t{4122});
            }},
        LateReplyCase{
            "DeviceThatDoesNotSettleGetsNoWrite",
            [](IntegrityFixture& f) { f.WriteSerial("1111"); },
            {Frame(RSP_SERIAL_WRITTEN, Le32(1111))},
            false,
            [](IntegrityFixture& f) { f.WriteSerial("2222"); },
            {"Timeout Error"},
            {},
            [](IntegrityFixture& f) {
              // Only the version query went out (asked twice); the write never did.
              ASSERT_EQ(f.device.payloads.size(), 2u);
              for (const auto& p : f.device.payloads) {
                ASSERT_GE(p.size(), 2u);
                EXPECT_EQ(p[0], CMD_CONFIG);
                EXPECT_EQ(p[1], SUB_FW_VERSION);
              }
              EXPECT_EQ(f.connection.deviceInfo.serialNumber, 77u);
              EXPECT_EQ(f.written.outcome, Outcome::NoAnswer);
            }},
        LateReplyCase{
            "SelfTestOnADeviceThatDoesNotSettle",
            [](IntegrityFixture& f) { f.settings.RunControl(ControlAction::GpsPowerOn); },
            {Frame(RSP_ACK)},
            false,
            [](IntegrityFixture& f) { f.tested = f.RunTicked(); },
            {},
            {"BIT Timeout Error"},
            [](IntegrityFixture& f) {
              EXPECT_EQ(f.device.Count(CMD_BIT_START), 0u);
              EXPECT_EQ(f.VisiblePicture(), VerdictNoAnswer);
              EXPECT_FALSE(f.tested.started);
            }}),
    [](const auto& info) { return std::string(info.param.name); });

// The echo of a write that came after its wait gave up arrives during the
// next write, before that write's own echo: it answers the write before.
// (The first echo comes 3.6 s after its write, early in the second write's
// wait of 2000 polls, whose own echo comes 1.7 s after it.)
TEST(InProcessDevice, LateSerialNumberEchoIsNotTakenForTheNextWrite) {
  InProcessStack k({"--pace", "--serial", "77", "--fault", "delay@05.02:1:3600", "--fault",
                    "delay@05.02:2:1700"});
  ASSERT_NO_FATAL_FAILURE(k.Connect());
  k.form.Present(k.settings.WriteSerialNumberText("1111"));
  k.form.Present(k.settings.WriteSerialNumberText("2222"));
  EXPECT_EQ(k.form.memo, (std::vector<std::string>{"Timeout Error", "Device Serial Number updated successfully."}));
  EXPECT_EQ(k.connection.deviceInfo.serialNumber, 2222u);
  EXPECT_EQ(k.sim.device().state.serialNumber, 2222u);
  k.connection.Disconnect();
  // The firmware version was asked for at connect and once more before the
  // second write, so that no late echo was still on its way.
  EXPECT_EQ(CountOf(k.sim.trace, "A0 A2 02 00 05 06 0B 00 B0 B3"), 2u);
}

}  // namespace
}  // namespace kelvo::test
