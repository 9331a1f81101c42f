// Connecting and disconnecting in the three operation modes, the
// configuration query, DeviceInfo, the connection choices and page enabling,
// against a scripted device and against kelvo-sim's device in this process.
#include <gtest/gtest.h>

#include <regex>

#include "device_fixture.h"
#include "inproc_stack.h"

namespace kelvo::test {
namespace {

using Lines = std::vector<std::string>;

// Three failure cases show these lines: a Data Link connect whose link mode gets no answer, a port
// that cannot open, and a reboot that is not acknowledged. A connect that fails at the sync or
// later does not show them, so the cases for those steps spell out their memo without this list.
const Lines kOpenFailureLines = {"Open COM port error!",
                                 "Check if the GPS device is in ZelkLink mode..",
                                 "Check if the proper com port is selected...",
                                 "Unplug and plug the GPS USB cable again..."};
// The box of a connect that got no answer to the link mode, the reboot or the sync. A failed
// configuration query has its own box text, and a port that cannot open shows no box at all.
const char* kNotDetected = "Device not detected, check COM port and try again!";

// Appends the parts in the order given, so a case can set the shared lines between its own first
// line and "Device disconnected."; an empty part adds nothing.
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

using ConnectionTest = DeviceFixture;

TEST_F(ConnectionTest, DataLinkConnectFillsDeviceInfoCaptionAndFileName) {
  // 2 MiB is 2097152 bytes, the last number of the "info" event below; the 65536 points of the
  // memo line are that number divided by 32.
  device.AnswerConnection(1234, "bob", 2u * 1024 * 1024, 321);
  const ConnectResult up = form.Present(connection.Connect(kCom3DataLink));

  EXPECT_EQ(up.outcome, Outcome::Done);
  // An ASSERT, because the device info, the caption and the disconnect checked below mean nothing
  // unless the connection is up.
  ASSERT_EQ(connection.connected, 1);
  EXPECT_EQ(form.memo, (Lines{"Device in MTN mode", "Detecting device...", "Device sync OK... ",
                              "FW:KELVO 2.14 ",
                              "Log points:321,Max points:65536,Dev sno:1234,User:bob",
                              "Device connected "}));
  EXPECT_TRUE(form.boxes.empty());
  EXPECT_EQ(shown.connecting, 1);  // "Connecting device..." while it opened
  // Requests in order, and the line settings of entry 7.
  EXPECT_EQ(device.frames,
            (std::vector<Bytes>{{0xA0, 0xA2, 0x01, 0x00, 0x1F, 0x1F, 0x00, 0xB0, 0xB3},
                                {0xA0, 0xA2, 0x01, 0x00, 0x01, 0x01, 0x00, 0xB0, 0xB3},
                                {0xA0, 0xA2, 0x02, 0x00, 0x05, 0x06, 0x0B, 0x00, 0xB0, 0xB3},
                                {0xA0, 0xA2, 0x02, 0x00, 0x05, 0x05, 0x0A, 0x00, 0xB0, 0xB3}}));
  // The list holds one name, so this also shows that the port was opened once and not tried again.
  EXPECT_EQ(backend.openedNames, Lines{"COM3"});
  EXPECT_EQ(backend.modes, Lines{"460800,N,8,1"});

  const DeviceInfo& info = connection.deviceInfo;
  EXPECT_EQ(info.firmwareVersion, "KELVO 2.14");
  EXPECT_EQ(info.serialNumber, 1234u);
  EXPECT_EQ(info.userName, "bob");
  EXPECT_EQ(info.pointsLogged, 321u);
  // The result carries the device info as well as the connection, so a caller can read it without
  // going back to the connection's fields.
  EXPECT_EQ(up.info.serialNumber, 1234u);
  // The serial number is padded with zeros to nine digits, so 1234 becomes 000001234, in the
  // caption as in the proposed file name.
  EXPECT_EQ(shown.caption, "Drimo Link V1.1V0529U (000001234::bob)");
  // What the display is told, in order: the fields, the version, the pages,
  // the proposed log file and the button's caption.
  ASSERT_EQ(shown.events.size(), 5u) << ::testing::PrintToString(shown.events);
  // The exact order matters here: the device's fields come before the pages go on, and the button
  // changes last.
  EXPECT_EQ(shown.events[0], "info 1234 bob 321 2097152");
  EXPECT_EQ(shown.events[1], "version KELVO 2.14");
  EXPECT_EQ(shown.events[2], "pages on");
  EXPECT_EQ(shown.events[3], "file " + shown.logFile);
  EXPECT_EQ(shown.events[4], "button up");
  // The date and time come from the running system, so just their shape is checked: eight digits
  // beginning with 20, then six digits. Either path separator is accepted before the name, and the
  // leading .* is needed because regex_match must cover the whole path.
  EXPECT_TRUE(std::regex_match(shown.logFile,
                               std::regex(".*[/\\\\]000001234_bob_20[0-9]{6}_[0-9]{6}\\.sbp")))
      << shown.logFile;

  // Both are kept as the request gave them: the port's number and the index into the table of
  // rates, where 7 is 460800, not the rate itself.
  EXPECT_EQ(connection.lastConnectedPort, 3);
  EXPECT_EQ(connection.lastConnectedBaudIndex, 7);
  EXPECT_TRUE(connection.pagesEnabled);
  // The non-pumping sleep of 1500 ms after the link mode.
  EXPECT_EQ(std::count(clock.sleeps.begin(), clock.sleeps.end(), 1500u), 1);

  // Disconnecting: CMD_LINK_END once, the port closed, DeviceInfo kept.
  form.memo.clear();
  // The records are emptied before the disconnect so that the exact lists below cover the
  // disconnect alone and not the connect before it.
  shown.events.clear();
  device.payloads.clear();
  EXPECT_EQ(form.Present(connection.Disconnect()).outcome, Outcome::Done);
  EXPECT_EQ(connection.connected, 0);
  EXPECT_EQ(device.Codes(), std::vector<uint8_t>{CMD_LINK_END});
  EXPECT_EQ(form.memo, Lines{"Device disconnected."});
  EXPECT_TRUE(form.boxes.empty());
  // Two separate states are checked: the channel must let go of its port pointer, and the backend
  // below it must really have been closed.
  EXPECT_EQ(channel.openPort, nullptr);
  EXPECT_FALSE(backend.isOpen);
  EXPECT_FALSE(connection.pagesEnabled);
  EXPECT_EQ(shown.events, (Lines{"dump shown", "pages off", "choices on", "button down", "ended"}));
  EXPECT_EQ(connection.deviceInfo.serialNumber, 1234u);
  EXPECT_EQ(connection.deviceInfo.userName, "bob");
}

// Every way a connect fails: what the memo shows, which box, and that the
// connection ends down with the port closed.
struct FailureCase {
  // This also becomes the last part of the generated test's name, so it has to be unique and made
  // of letters, digits and underscores, as googletest requires.
  const char* name;
  // Cast to OperationMode in the test: the cases use 0 for Data Link, 1 for the firmware update
  // and 2 for Test mode.
  int mode;
  // Runs after the full set of answers is in place and takes away what the case needs missing, so
  // the steps before the failing one still succeed.
  std::function<void(ScriptedKelvo&, ScriptedBackend&)> setUp;
  Lines memo;
  Lines boxes;
  // True for the Data Link cases whose port opened, even when the link mode itself was never
  // answered; false for the Test and firmware update modes, which send no link end.
  bool linkEndSent;
  // True just for the two configuration cases: the port is remembered once the sync has succeeded,
  // before the configuration has been read, and a later failure does not take it back.
  bool lastPortSet;
  Outcome outcome;     // what the click returns
  // For a port that cannot open this is the port's name, "COM3", instead of a step.
  const char* detail;  // the step that failed
};

// googletest finds this by the argument's type and prints the case by its name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The fixture already brings in testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ConnectFailure : public DeviceFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConnectFailure, EndsDisconnectedWithItsLinesAndBox) {
  const FailureCase& c = GetParam();
  // This has to come before setUp: the other way round it would put back the replies the case has
  // just erased.
  device.AnswerConnection();
  c.setUp(device, backend);
  const ConnectResult result = form.Present(connection.Connect({3, 7, static_cast<OperationMode>(c.mode)}));

  EXPECT_EQ(result.outcome, c.outcome);
  EXPECT_EQ(result.detail, c.detail);
  EXPECT_EQ(form.memo, c.memo);
  EXPECT_EQ(form.boxes, c.boxes);
  EXPECT_EQ(connection.connected, 0);
  EXPECT_EQ(channel.openPort, nullptr);
  EXPECT_FALSE(backend.isOpen);
  EXPECT_EQ(device.Count(CMD_LINK_END), c.linkEndSent ? 1u : 0u);
  // The fixture is new for each case, so 0 means that no port was ever remembered.
  EXPECT_EQ(connection.lastConnectedPort, c.lastPortSet ? 3 : 0);
  EXPECT_FALSE(connection.pagesEnabled);
  // Passes both when the display was never told about the pages and when it was last told that
  // they are off; which of the two happens depends on how far the connect got.
  EXPECT_EQ(shown.pages.value_or(false), false);
  EXPECT_EQ(std::count(shown.events.begin(), shown.events.end(), "button up"), 0);
  // A connection that came up (the port opened) is told to have ended.
  EXPECT_EQ(std::count(shown.events.begin(), shown.events.end(), "ended"), c.outcome == Outcome::NoPort ? 0 : 1);
}

// Two cases clear all the replies and differ in the mode alone: in Data Link the silence ends the
// connect at the link mode, while in Test mode the connect goes on and fails at the sync. The
// lambda at the end turns the case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectFailure,
    ::testing::Values(
        FailureCase{"SilentDeviceDataLink", 0,
                    [](ScriptedKelvo& d, ScriptedBackend&) { d.replies.clear(); },
                    Join({{"USB-MTN Failed !"}, kOpenFailureLines, {"Device disconnected."}}),
                    {kNotDetected}, true, false, Outcome::NoAnswer, "link mode"},
        FailureCase{"PortCannotOpen", 0,
                    [](ScriptedKelvo&, ScriptedBackend& b) { b.openResult = false; },
                    kOpenFailureLines, {}, false, false, Outcome::NoPort, "COM3"},
        FailureCase{"FirmwareUpdateNotAcknowledged", 1,
                    [](ScriptedKelvo& d, ScriptedBackend&) { d.replies.erase(CMD_REBOOT); },
                    Join({{"USB-FW switch failed  !"}, kOpenFailureLines, {"Device disconnected."}}),
                    {kNotDetected}, false, false, Outcome::NoAnswer, "reboot"},
        FailureCase{"NoSyncAnswer", 0,
                    [](ScriptedKelvo& d, ScriptedBackend&) { d.replies.erase(CMD_SYNC); },
                    {"Device in MTN mode", "Detecting device...", "Device sync failed!",
                     "Device disconnected."},
                    {kNotDetected}, true, false, Outcome::NoAnswer, "sync"},
        FailureCase{"NoSyncAnswerInTestMode", 2,
                    [](ScriptedKelvo& d, ScriptedBackend&) { d.replies.clear(); },
                    {"Detecting device...", "Device sync failed!", "Device disconnected."},
                    {kNotDetected}, false, false, Outcome::NoAnswer, "sync"},
        FailureCase{"FirmwareVersionQueryTimesOut", 0,
                    [](ScriptedKelvo& d, ScriptedBackend&) {
                      // The configuration requests share their first byte, so their replies are
                      // keyed by the sub-code through kConfig; erasing this key leaves the logger
                      // status answered.
                      d.replies.erase(kConfig(SUB_FW_VERSION));
                    },
                    {"Device in MTN mode", "Detecting device...", "Device sync OK... ",
                     "FW Query Error:Time Out!", "Device disconnected."},
                    {"Failed to query configuration"}, true, true, Outcome::NoAnswer, "configuration"},
        FailureCase{"LoggerStatusQueryTimesOut", 0,
                    [](ScriptedKelvo& d, ScriptedBackend&) {
                      // The firmware version is still answered, which is why its "FW:" line stands
                      // in the memo before the error.
                      d.replies.erase(kConfig(SUB_LOGGER_STATUS));
                    },
                    {"Device in MTN mode", "Detecting device...", "Device sync OK... ",
                     "FW:KELVO 2.14 ", "Logger Status Query Error:Time Out!",
                     "Device disconnected."},
                    {"Failed to query configuration"}, true, true, Outcome::NoAnswer, "configuration"}),
    [](const auto& info) { return std::string(info.param.name); });

// The connect takes its port, rate and mode from the request and returns
// what the device reported; a second connect is refused while one is up,
// and the disconnect ends it.
TEST_F(ConnectionTest, ConnectAndDisconnectUseTheRequestAndReturnTheDeviceInfo) {
  device.AnswerConnection(4321, "amy", 64u * 1024, 250);
  const ConnectResult up = form.Present(connection.Connect({3, 7, OperationMode::DataLink}));
  EXPECT_EQ(up.outcome, Outcome::Done);
  EXPECT_EQ(up.detail, "");
  EXPECT_EQ(up.info.serialNumber, 4321u);
  EXPECT_EQ(up.info.userName, "amy");
  EXPECT_EQ(up.info.pointsLogged, 250u);
  EXPECT_EQ(up.info.logCapacity, 64u * 1024);
  EXPECT_EQ(up.info.firmwareVersion, "KELVO 2.14");
  EXPECT_EQ(backend.openedNames, Lines{"COM3"});
  EXPECT_EQ(backend.modes, Lines{"460800,N,8,1"});
  EXPECT_EQ(connection.connected, 1);
  EXPECT_EQ(connection.operationMode, OperationMode::DataLink);
  EXPECT_EQ(connection.lastConnectedPort, 3);
  EXPECT_EQ(connection.lastConnectedBaudIndex, 7);
  EXPECT_EQ(form.memo.back(), "Device connected ");

  // Emptied so that the check after the second connect sees just what that connect sends, which
  // must be nothing.
  device.payloads.clear();
  const ConnectResult again = form.Present(connection.Connect({3, 7, OperationMode::DataLink}));
  EXPECT_EQ(again.outcome, Outcome::Refused);
  EXPECT_TRUE(device.payloads.empty());
  // Still the one name from the first connect: the refusal comes before any port is opened, so the
  // running connection is not disturbed.
  EXPECT_EQ(backend.openedNames.size(), 1u);

  form.memo.clear();
  const OperationResult down = form.Present(connection.Disconnect());
  EXPECT_EQ(down.outcome, Outcome::Done);
  EXPECT_EQ(device.Codes(), std::vector<uint8_t>{CMD_LINK_END});
  EXPECT_EQ(form.memo, Lines{"Device disconnected."});
  EXPECT_EQ(connection.connected, 0);
  EXPECT_EQ(channel.openPort, nullptr);
  EXPECT_TRUE(form.boxes.empty());
  // Nothing to end: nothing is sent or shown.
  EXPECT_EQ(form.Present(connection.Disconnect()).outcome, Outcome::Done);
  // The memo was not cleared after the first disconnect, so a single line here shows that the
  // second one added none, although it returns Done as well.
  EXPECT_EQ(form.memo, Lines{"Device disconnected."});
}

TEST_F(ConnectionTest, SilentDeviceWaitsAtLeastOneAndAHalfSecondsForTheLinkMode) {
  // No replies are scripted in this test, so the link mode request waits its whole time. The bound
  // below is a lower one because the other delays of the connect add to it on the same clock.
  form.Present(connection.Connect(kCom3DataLink));
  // 1500 poll cycles of at least 1 ms each, plus the delays of the connect.
  EXPECT_GE(clock.now, 1500 * 1000);
  EXPECT_EQ(form.boxes, Lines{kNotDetected});
}

// An abort (the window closing, Ctrl-C) while a connect step waits for its
// answer: the connect ends as cancelled at that step, the connection is
// ended as a disconnect ends it, and nothing claims the device failed.
TEST_F(ConnectionTest, AnAbortWhileConnectingEndsItAsCancelledWithoutTheFailureWords) {
  struct Case {
    const char* name;
    OperationMode mode;
    int abortAt;  // the request (reply table key) whose wait the abort ends
    // What the result's detail must be: the same step names as a failure at that place gives, with
    // the outcome as the difference.
    const char* step;
  };
  const Case cases[] = {
      {"link mode", OperationMode::DataLink, CMD_LINK_MODE, "link mode"},
      {"sync", OperationMode::DataLink, CMD_SYNC, "sync"},
      {"sync in Test mode", OperationMode::Test, CMD_SYNC, "sync"},
      {"firmware version", OperationMode::DataLink, kConfig(SUB_FW_VERSION), "configuration"},
  };
  // The cases share one fixture, so each pass resets what it checks, and each depends on the one
  // before having ended down: a connect while another is up is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before raised this flag; it is lowered so that the next connect can get as far as
    // its own step.
    channel.abortRequested = false;
    form.memo.clear();
    form.boxes.clear();
    device.payloads.clear();
    device.AnswerConnection();
    // AnswerConnection has put back the reply the last case erased. Taking this one away leaves
    // the abort as what ends the wait, since no answer can come first.
    device.replies.erase(c.abortAt);
    device.onRequest = [&](const Bytes& payload) {
      // Builds the same key as the reply table: the sub-code's key for a configuration request,
      // the first byte for any other. The size is tested before payload[1] is read, so a one-byte
      // payload falls back to its first byte.
      const int key = payload[0] == CMD_CONFIG && payload.size() >= 2 ? kConfig(payload[1]) : payload[0];
      // Raised as the request goes out, so the steps before it complete normally and the connect
      // is stopped in the wait for this answer.
      if (key == c.abortAt) channel.abortRequested = true;
    };
    const ConnectResult result = form.Present(connection.Connect({3, 7, c.mode}));
    EXPECT_EQ(result.outcome, Outcome::Cancelled);
    EXPECT_EQ(result.detail, c.step);
    EXPECT_TRUE(form.boxes.empty()) << testing::PrintToString(form.boxes);
    // The search is case-sensitive and the failure lines differ: "USB-MTN Failed !", "Device sync
    // failed!" and "FW Query Error:Time Out!" each need their own word.
    for (const std::string& line : form.memo) {
      EXPECT_EQ(line.find("Failed"), std::string::npos) << line;
      EXPECT_EQ(line.find("failed"), std::string::npos) << line;
      EXPECT_EQ(line.find("Error"), std::string::npos) << line;
    }
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // written.
    ASSERT_FALSE(form.memo.empty());
    EXPECT_EQ(form.memo.back(), "Device disconnected.");
    EXPECT_EQ(connection.connected, 0);
    EXPECT_EQ(channel.openPort, nullptr);
    EXPECT_FALSE(backend.isOpen);
    // A Data Link connect's link mode is ended as a disconnect ends it.
    EXPECT_EQ(device.Count(CMD_LINK_END), c.mode == OperationMode::DataLink ? 1u : 0u);
  }
}

TEST_F(ConnectionTest, TestModeConnectsWhenTheLinkModeIsIgnoredAndDisconnectsSilently) {
  device.AnswerConnection();
  device.replies.erase(CMD_LINK_MODE);
  // The result is not passed to form.Present, yet the memo is checked below: its lines arrive
  // while Connect runs and do not wait for the result to be presented.
  connection.Connect({3, 7, OperationMode::Test});
  ASSERT_EQ(connection.connected, 1);
  EXPECT_EQ(connection.operationMode, OperationMode::Test);
  // Test mode sends the link mode request first too, but goes on to the sync when no answer comes,
  // and no failure line is written for it.
  EXPECT_EQ(device.Codes().front(), CMD_LINK_MODE);
  EXPECT_EQ(form.memo.front(), "Detecting device...");
  EXPECT_EQ(form.memo.back(), "Device connected ");

  device.payloads.clear();
  connection.Disconnect();
  EXPECT_EQ(connection.connected, 0);
  EXPECT_TRUE(device.payloads.empty());  // nothing is sent before closing
  EXPECT_FALSE(backend.isOpen);
}

TEST_F(ConnectionTest, FirmwareUpdateModeRebootsAndLeavesThePortClosed) {
  // The acknowledged reboot is the one reply this mode needs; no sync or configuration query
  // follows it.
  device.replies[CMD_REBOOT] = {Frame(RSP_ACK)};
  form.Present(connection.Connect({5, 7, OperationMode::FirmwareUpdate}));
  EXPECT_EQ(device.Codes(), std::vector<uint8_t>{CMD_REBOOT});
  EXPECT_EQ(form.memo, (Lines{"USB-FW UPdate on,run hypterminal now...", "Device disconnected"}));
  // The number comes from the request, 5 here, so that the user starts the terminal on the port
  // that was just released.
  EXPECT_EQ(form.boxes, Lines{"Start HT now, port=COM5"});
  EXPECT_EQ(connection.connected, 0);
  EXPECT_EQ(channel.openPort, nullptr);
  EXPECT_FALSE(backend.isOpen);
  // Nothing of the device to show (it left); the connection's end is told.
  EXPECT_EQ(shown.events, (Lines{"choices on", "button down", "ended"}));
  // An acknowledged reboot does not count as a connection, so no port is remembered, although the
  // step succeeded.
  EXPECT_EQ(connection.lastConnectedPort, 0);
}

TEST_F(ConnectionTest, OverlongTextsKeepWhatFitsTheFields) {
  device.AnswerConnection();
  const std::string version(40, 'V');
  const std::string user = "abcdefghijklmnopqrstuvwxy";  // 25 characters
  // Set after AnswerConnection, so these replace its normal replies for the two queries.
  device.replies[kConfig(SUB_FW_VERSION)] = {Frame(RSP_FW_VERSION, Text0(version))};
  device.replies[kConfig(SUB_LOGGER_STATUS)] = {
      Frame(RSP_LOGGER_STATUS, LoggerStatus(1, 64, 7, user))};
  connection.Connect(kCom3DataLink);
  ASSERT_EQ(connection.connected, 1);
  // The version field keeps 32 of the 40 characters; the user name below keeps 18 of its 25, a to
  // r. The rest is dropped and the connect still succeeds.
  EXPECT_EQ(connection.deviceInfo.firmwareVersion, std::string(32, 'V'));
  EXPECT_EQ(connection.deviceInfo.userName, "abcdefghijklmnopqr");
  // The caption is built from the shortened name that was kept, not from the text the device sent.
  EXPECT_EQ(shown.caption, "Drimo Link V1.1V0529U (000000007::abcdefghijklmnopqr)");
}

TEST_F(ConnectionTest, UnterminatedUserNameStopsAtTheEndOfTheReply) {
  // The long firmware version leaves its bytes in the frame image beyond the
  // shorter logger status that follows.
  device.AnswerConnection();
  Bytes status = LoggerStatus(1, 64, 7, "alice");
  status.pop_back();  // no terminating zero
  device.replies[kConfig(SUB_FW_VERSION)] = {Frame(RSP_FW_VERSION, Text0(std::string(40, 'V')))};
  device.replies[kConfig(SUB_LOGGER_STATUS)] = {Frame(RSP_LOGGER_STATUS, status)};
  connection.Connect(kCom3DataLink);
  ASSERT_EQ(connection.connected, 1);
  // The name must be bounded by the reply's length: a reader that looked for a zero would run past
  // "alice" into the bytes that follow it in the frame image.
  EXPECT_EQ(connection.deviceInfo.userName, "alice");
}

TEST_F(ConnectionTest, ABaudIndexOutsideTheTableFallsBackTo460800) {
  device.AnswerConnection();
  connection.Connect({3, 9, OperationMode::DataLink});
  ASSERT_EQ(connection.connected, 1);
  EXPECT_EQ(backend.modes, Lines{"460800,N,8,1"});
  // What is remembered is the index the connect really used, 7, and not the 9 of the request, so
  // the remembered value agrees with the line settings.
  EXPECT_EQ(connection.lastConnectedBaudIndex, 7);
}

TEST_F(ConnectionTest, ReopenPortUsesTheChoicesWithoutTouchingTheState) {
  // This opens the port with the given number and rate, entry 6 being 230400, and does no more:
  // the connection stays down and the memo stays empty.
  connection.ReopenPort(PortSelection{12, 6});
  EXPECT_NE(channel.openPort, nullptr);
  EXPECT_EQ(backend.openedNames, Lines{"COM12"});
  EXPECT_EQ(backend.modes, Lines{"230400,N,8,1"});
  EXPECT_EQ(connection.connected, 0);
  EXPECT_TRUE(form.memo.empty());
}

TEST(PortNumberOfText, TakesTheDigitsAfterThreeCharacters) {
  // The first three characters are skipped, then blanks, and the digits are read up to the first
  // other character. The number is kept to eight bits: 255 stays, 256 becomes 0 and 261 becomes 5.
  // Text without digits there, or too short to have them, gives 0.
  const std::pair<const char*, int> cases[] = {
      {"COM5", 5}, {"COM  5", 5}, {"COM12", 12}, {"COM", 0}, {"", 0},   {"COMx", 0},
      {"COM255", 255}, {"COM 7 (USB)", 7}, {"COM256", 0}, {"COM261", 5},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(PortNumberOfText(text), number) << text;
}

TEST(DateTimeText, FormatsWithAndWithoutSeparators) {
  // Just the shape can be tested, since the value is the current date; regex_match covers the
  // whole text, so one character too many fails as well.
  EXPECT_TRUE(std::regex_match(DateText(true), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
  EXPECT_TRUE(std::regex_match(DateText(false), std::regex("[0-9]{8}")));
  EXPECT_TRUE(std::regex_match(TimeText(true), std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}")));
  EXPECT_TRUE(std::regex_match(TimeText(false), std::regex("[0-9]{6}")));
}

// The page state is kept and told with the mode it applies in.
TEST_F(ConnectionTest, SetPagesEnabledKeepsTheStateAndTellsItWithTheMode) {
  std::vector<std::pair<bool, OperationMode>> told;
  // Takes the place of the display's pages hook for this test, so that the mode passed with the
  // state can be recorded too.
  connection.display.pages = [&](bool on, OperationMode mode) { told.emplace_back(on, mode); };
  // Set directly, without a connect, because SetPagesEnabled passes on the mode as it stands at
  // the call; changing it between the two calls shows that it is not kept from the first.
  connection.operationMode = OperationMode::Test;
  connection.SetPagesEnabled(true);
  EXPECT_TRUE(connection.pagesEnabled);
  connection.operationMode = OperationMode::DataLink;
  connection.SetPagesEnabled(false);
  EXPECT_FALSE(connection.pagesEnabled);
  EXPECT_EQ(told, (std::vector<std::pair<bool, OperationMode>>{{true, OperationMode::Test},
                                                               {false, OperationMode::DataLink}}));
}

TEST(InProcessDevice, FirmwareUpdateModeNamesThePortAndClosesIt) {
  InProcessStack k({"--reboot-gone-ms", "300"});
  k.form.Present(k.connection.Connect({3, 7, OperationMode::FirmwareUpdate}));
  EXPECT_EQ(k.form.boxes, std::vector<std::string>{"Start HT now, port=COM3"});
  EXPECT_EQ(k.form.memo, (std::vector<std::string>{"USB-FW UPdate on,run hypterminal now...",
                                                   "Device disconnected"}));
  EXPECT_EQ(k.connection.connected, 0);
  EXPECT_EQ(k.channel.openPort, nullptr);
  EXPECT_FALSE(k.sim.serial.IsOpen());
  // The length and the sum both stand low byte first: 01 00 for one payload byte, 14, and 14 00
  // for the sum of the payload. The count of 1 shows that the reboot was not sent twice.
  EXPECT_EQ(CountOf(k.sim.trace, "A0 A2 01 00 14 14 00 B0 B3"), 1u);  // CMD_REBOOT
}

// Integer division drops the rest, so 1499999 ticks count as 1499 ms and do not pass for 1500.
int64_t Ms(int64_t ticks) { return ticks / 1000; }  // the manual clock counts microseconds

TEST(InProcessSimTest, DataLinkConnectionWaitsOnTheManualClockAndEndsTheLink) {
  InProcessStack k({"--serial", "1234", "--user", "bob", "--points", "3"});
  // Checked before connecting, so that options the simulator did not accept show its own error and
  // not a failed connect.
  ASSERT_TRUE(k.sim.ok()) << k.sim.error();
  k.form.Present(k.connection.Connect({3, 7, OperationMode::DataLink}));
  ASSERT_EQ(k.connection.connected, 1);
  EXPECT_EQ(k.form.memo, (std::vector<std::string>{
                             "Device in MTN mode", "Detecting device...", "Device sync OK... ",
                             "FW:KELVO 2.14.0529 ", "Log points:3,Max points:65536,Dev sno:1234,User:bob",
                             "Device connected "}));
  EXPECT_EQ(k.shown.caption, "Drimo Link V1.1V0529U (000001234::bob)");
  // The 1.5 s after link mode passed on the test's clock.
  EXPECT_NE(std::find(k.sim.clock.sleeps.begin(), k.sim.clock.sleeps.end(), 1500u), k.sim.clock.sleeps.end());
  EXPECT_GE(Ms(k.sim.clock.now), 1500);
  // Read while the connection is up, because closing the port sets the rate back.
  EXPECT_EQ(k.sim.wire().baud_, 460800);
  // Requests gives the matching frames as hex text, so comparing the whole list checks the bytes
  // and also that the request was sent once.
  EXPECT_EQ(k.sim.Requests(CMD_LINK_MODE), std::vector<std::string>{"A0 A2 01 00 1F 1F 00 B0 B3"});

  k.connection.Disconnect();
  EXPECT_EQ(k.connection.connected, 0);
  EXPECT_FALSE(k.sim.serial.IsOpen());
  EXPECT_EQ(k.sim.Requests(CMD_LINK_END), std::vector<std::string>{"A0 A2 01 00 0E 0E 00 B0 B3"});
  // The port's line settings are what they were before the program set them.
  EXPECT_EQ(k.sim.wire().baud_, 9600);
}

}  // namespace
}  // namespace kelvo::test
