// Connecting and disconnecting in the three operation modes, the
// configuration query, DeviceInfo, the connection choices and page enabling.
#include <gtest/gtest.h>

#include <regex>

#include "device/baud_rates.h"
#include "device_fixture.h"

namespace kelvo::test {
namespace {

using Lines = std::vector<std::string>;

const Lines kOpenFailureLines = {"Open COM port error!",
                                 "Check if the GPS device is in ZelkLink mode..",
                                 "Check if the proper com port is selected...",
                                 "Unplug and plug the GPS USB cable again..."};
const char* kNotDetected = "Device not detected, check COM port and try again!";

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

using ConnectionTest = DeviceFixture;

TEST_F(ConnectionTest, DataLinkConnectFillsDeviceInfoCaptionAndFileName) {
  device.AnswerConnection(1234, "bob", 2u * 1024 * 1024, 321);
  form.SetChecked("CheckBox_GYRO_ID", false);
  connection.BitBtn_connectClick();

  ASSERT_EQ(connection.connected, 1);
  EXPECT_EQ(form.memo, (Lines{"Device in MTN mode", "Detecting device...", "Device sync OK... ",
                              "FW:KELVO 2.14 ",
                              "Log points:321,Max points:65536,Dev sno:1234,User:bob",
                              "Device connected "}));
  EXPECT_TRUE(form.boxes.empty());
  EXPECT_EQ(form.StatusText(), "Connecting device...");
  // Requests in order, and the line settings of entry 7.
  EXPECT_EQ(device.frames,
            (std::vector<Bytes>{{0xA0, 0xA2, 0x01, 0x00, 0x1F, 0x1F, 0x00, 0xB0, 0xB3},
                                {0xA0, 0xA2, 0x01, 0x00, 0x01, 0x01, 0x00, 0xB0, 0xB3},
                                {0xA0, 0xA2, 0x02, 0x00, 0x05, 0x06, 0x0B, 0x00, 0xB0, 0xB3},
                                {0xA0, 0xA2, 0x02, 0x00, 0x05, 0x05, 0x0A, 0x00, 0xB0, 0xB3}}));
  EXPECT_EQ(backend.openedNames, Lines{"COM3"});
  EXPECT_EQ(backend.modes, Lines{"460800,N,8,1"});

  const DeviceInfo& info = connection.deviceInfo;
  EXPECT_EQ(info.firmwareVersion, "KELVO 2.14");
  EXPECT_EQ(info.serialNumber, 1234u);
  EXPECT_EQ(info.userName, "bob");
  EXPECT_EQ(info.pointsLogged, 321u);
  EXPECT_EQ(form.Text("MaskEdit_sno"), "000001234");
  EXPECT_EQ(form.Text("Edit_username"), "bob");
  EXPECT_EQ(form.Text("Edit_pointslogged"), "321");
  EXPECT_EQ(form.Text("Edit_maximumpoints"), "65536");
  EXPECT_EQ(form.Text("Label_vers"), "KELVO 2.14");
  EXPECT_EQ(form.Text("Label2_ver"), "KELVO 2.14");
  EXPECT_EQ(form.caption, "Drimo Link V1.1V0529U (000001234::bob)");
  EXPECT_TRUE(std::regex_match(form.Text("Edit_Filename"),
                               std::regex(".*[/\\\\]000001234_bob_20[0-9]{6}_[0-9]{6}\\.sbp")))
      << form.Text("Edit_Filename");

  EXPECT_EQ(connection.lastConnectedPort, 3);
  EXPECT_EQ(connection.lastConnectedBaudIndex, 7);
  EXPECT_TRUE(connection.pagesEnabled);
  EXPECT_TRUE(form.Enabled("Button_update_sno_bin"));
  EXPECT_EQ(form.Text("BitBtn_connect"), "Disconnect");
  EXPECT_FALSE(form.Enabled("RadioGroup_Op"));
  EXPECT_FALSE(form.Enabled("ComboBox_COM"));
  EXPECT_FALSE(form.Enabled("ComboBox_COM_Baud"));
  EXPECT_TRUE(form.Enabled("BitBtn_connect"));
  EXPECT_EQ(form.ItemIndex("ComboBox_logbaudrate"), 7);
  EXPECT_EQ(form.receiveGauge.Tag(), 1);
  EXPECT_EQ(form.cursor, CursorShape::Arrow);
  // The self-test items were coloured by their ticks.
  EXPECT_EQ(form.control("CheckBox_RTC").color, colors::Gray);
  EXPECT_EQ(form.control("CheckBox_GYRO_ID").color, colors::White);
  // The non-pumping sleeps: 1500 ms after the link mode, 500 ms at the end of the click.
  ASSERT_GE(clock.sleeps.size(), 2u);
  EXPECT_EQ(std::count(clock.sleeps.begin(), clock.sleeps.end(), 1500u), 1);
  EXPECT_EQ(clock.sleeps.back(), 500u);

  // The next click disconnects: CMD_LINK_END once, the port closed, DeviceInfo kept.
  form.memo.clear();
  device.payloads.clear();
  connection.BitBtn_connectClick();
  EXPECT_EQ(connection.connected, 0);
  EXPECT_EQ(device.Codes(), std::vector<uint8_t>{CMD_LINK_END});
  EXPECT_EQ(form.memo, Lines{"Device disconnected."});
  EXPECT_TRUE(form.boxes.empty());
  EXPECT_EQ(channel.openPort, nullptr);
  EXPECT_FALSE(backend.isOpen);
  EXPECT_FALSE(connection.pagesEnabled);
  EXPECT_FALSE(form.Enabled("Button_update_sno_bin"));
  EXPECT_EQ(form.Text("BitBtn_connect"), "Connect");
  EXPECT_TRUE(form.Enabled("RadioGroup_Op"));
  EXPECT_EQ(connection.deviceInfo.serialNumber, 1234u);
  EXPECT_EQ(connection.deviceInfo.userName, "bob");
}

// Every way a connect fails: what the memo shows, which box, and that the
// connection ends down with the port closed.
struct FailureCase {
  const char* name;
  int mode;
  std::function<void(ScriptedKelvo&, ScriptedBackend&)> setUp;
  Lines memo;
  Lines boxes;
  bool linkEndSent;
  bool lastPortSet;
  Outcome outcome;     // what the click returns
  const char* detail;  // the step that failed
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ConnectFailure : public DeviceFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConnectFailure, EndsDisconnectedWithItsLinesAndBox) {
  const FailureCase& c = GetParam();
  device.AnswerConnection();
  c.setUp(device, backend);
  form.SetItemIndex("RadioGroup_Op", c.mode);
  const OperationResult result = connection.BitBtn_connectClick();

  EXPECT_EQ(result.outcome, c.outcome);
  EXPECT_EQ(result.detail, c.detail);
  EXPECT_EQ(form.memo, c.memo);
  EXPECT_EQ(form.boxes, c.boxes);
  EXPECT_EQ(connection.connected, 0);
  EXPECT_EQ(channel.openPort, nullptr);
  EXPECT_FALSE(backend.isOpen);
  EXPECT_EQ(device.Count(CMD_LINK_END), c.linkEndSent ? 1u : 0u);
  EXPECT_EQ(connection.lastConnectedPort, c.lastPortSet ? 3 : 0);
  EXPECT_EQ(form.Text("BitBtn_connect"), "Connect");
  EXPECT_TRUE(form.Enabled("RadioGroup_Op"));
  EXPECT_TRUE(form.Enabled("BitBtn_connect"));
  EXPECT_FALSE(connection.pagesEnabled);
  EXPECT_EQ(form.cursor, CursorShape::Arrow);
}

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
                      d.replies.erase(kConfig(SUB_FW_VERSION));
                    },
                    {"Device in MTN mode", "Detecting device...", "Device sync OK... ",
                     "FW Query Error:Time Out!", "Device disconnected."},
                    {"Failed to query configuration"}, true, true, Outcome::NoAnswer, "configuration"},
        FailureCase{"LoggerStatusQueryTimesOut", 0,
                    [](ScriptedKelvo& d, ScriptedBackend&) {
                      d.replies.erase(kConfig(SUB_LOGGER_STATUS));
                    },
                    {"Device in MTN mode", "Detecting device...", "Device sync OK... ",
                     "FW:KELVO 2.14 ", "Logger Status Query Error:Time Out!",
                     "Device disconnected."},
                    {"Failed to query configuration"}, true, true, Outcome::NoAnswer, "configuration"}),
    [](const auto& info) { return std::string(info.param.name); });

// The typed connect takes its port, rate and mode from the request, not from
// the selectors, returns what the device reported, and leaves the Connect
// button's controls to the button; a second connect is refused while one is
// up, and the typed disconnect ends it as the button would.
TEST_F(ConnectionTest, TypedConnectAndDisconnectUseTheRequestAndReturnTheDeviceInfo) {
  form.SetText("ComboBox_COM", "COM  9");
  form.SetItemIndex("ComboBox_COM_Baud", 0);
  form.SetItemIndex("RadioGroup_Op", 2);
  device.AnswerConnection(4321, "amy", 64u * 1024, 250);
  const ConnectResult up = connection.Connect({3, 7, OperationMode::DataLink});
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
  EXPECT_TRUE(form.Enabled("RadioGroup_Op"));  // the button's business

  device.payloads.clear();
  const ConnectResult again = connection.Connect({3, 7, OperationMode::DataLink});
  EXPECT_EQ(again.outcome, Outcome::Refused);
  EXPECT_TRUE(device.payloads.empty());
  EXPECT_EQ(backend.openedNames.size(), 1u);

  form.memo.clear();
  const OperationResult down = connection.Disconnect();
  EXPECT_EQ(down.outcome, Outcome::Done);
  EXPECT_EQ(device.Codes(), std::vector<uint8_t>{CMD_LINK_END});
  EXPECT_EQ(form.memo, Lines{"Device disconnected."});
  EXPECT_EQ(connection.connected, 0);
  EXPECT_EQ(channel.openPort, nullptr);
  EXPECT_TRUE(form.boxes.empty());
  // Nothing to end: nothing is sent or shown.
  EXPECT_EQ(connection.Disconnect().outcome, Outcome::Done);
  EXPECT_EQ(form.memo, Lines{"Device disconnected."});
}

TEST_F(ConnectionTest, SilentDeviceWaitsAtLeastOneAndAHalfSecondsForTheLinkMode) {
  connection.BitBtn_connectClick();
  // 1500 poll cycles of at least 1 ms each, plus the delays of the connect.
  EXPECT_GE(clock.now, 1500 * 1000);
  EXPECT_EQ(form.boxes, Lines{kNotDetected});
}

TEST_F(ConnectionTest, TestModeConnectsWhenTheLinkModeIsIgnoredAndDisconnectsSilently) {
  device.AnswerConnection();
  device.replies.erase(CMD_LINK_MODE);
  form.SetItemIndex("RadioGroup_Op", 2);
  connection.BitBtn_connectClick();
  ASSERT_EQ(connection.connected, 1);
  EXPECT_EQ(connection.operationMode, OperationMode::Test);
  EXPECT_EQ(device.Codes().front(), CMD_LINK_MODE);
  EXPECT_EQ(form.memo.front(), "Detecting device...");
  EXPECT_EQ(form.memo.back(), "Device connected ");

  device.payloads.clear();
  connection.BitBtn_connectClick();
  EXPECT_EQ(connection.connected, 0);
  EXPECT_TRUE(device.payloads.empty());  // nothing is sent before closing
  EXPECT_FALSE(backend.isOpen);
}

TEST_F(ConnectionTest, FirmwareUpdateModeRebootsAndLeavesThePortClosed) {
  device.replies[CMD_REBOOT] = {Frame(RSP_ACK)};
  form.SetText("ComboBox_COM", "COM  5");
  form.SetItemIndex("RadioGroup_Op", 1);
  connection.BitBtn_connectClick();
  EXPECT_EQ(device.Codes(), std::vector<uint8_t>{CMD_REBOOT});
  EXPECT_EQ(form.memo, (Lines{"USB-FW UPdate on,run hypterminal now...", "Device disconnected"}));
  EXPECT_EQ(form.boxes, Lines{"Start HT now, port=COM5"});
  EXPECT_EQ(connection.connected, 0);
  EXPECT_EQ(channel.openPort, nullptr);
  EXPECT_FALSE(backend.isOpen);
  EXPECT_EQ(form.Text("BitBtn_connect"), "Connect");
  EXPECT_EQ(connection.lastConnectedPort, 0);
}

TEST_F(ConnectionTest, OverlongTextsKeepWhatFitsTheFields) {
  device.AnswerConnection();
  const std::string version(40, 'V');
  const std::string user = "abcdefghijklmnopqrstuvwxy";  // 25 characters
  device.replies[kConfig(SUB_FW_VERSION)] = {Frame(RSP_FW_VERSION, Text0(version))};
  device.replies[kConfig(SUB_LOGGER_STATUS)] = {
      Frame(RSP_LOGGER_STATUS, LoggerStatus(1, 64, 7, user))};
  connection.BitBtn_connectClick();
  ASSERT_EQ(connection.connected, 1);
  EXPECT_EQ(connection.deviceInfo.firmwareVersion, std::string(32, 'V'));
  EXPECT_EQ(connection.deviceInfo.userName, "abcdefghijklmnopqr");
  EXPECT_EQ(form.caption, "Drimo Link V1.1V0529U (000000007::abcdefghijklmnopqr)");
}

TEST_F(ConnectionTest, UnterminatedUserNameStopsAtTheEndOfTheReply) {
  // The long firmware version leaves its bytes in the frame image beyond the
  // shorter logger status that follows.
  device.AnswerConnection();
  Bytes status = LoggerStatus(1, 64, 7, "alice");
  status.pop_back();  // no terminating zero
  device.replies[kConfig(SUB_FW_VERSION)] = {Frame(RSP_FW_VERSION, Text0(std::string(40, 'V')))};
  device.replies[kConfig(SUB_LOGGER_STATUS)] = {Frame(RSP_LOGGER_STATUS, status)};
  connection.BitBtn_connectClick();
  ASSERT_EQ(connection.connected, 1);
  EXPECT_EQ(connection.deviceInfo.userName, "alice");
}

TEST_F(ConnectionTest, NoValidBaudSelectionFallsBackTo460800) {
  device.AnswerConnection();
  form.SetItemIndex("ComboBox_COM_Baud", -1);
  connection.BitBtn_connectClick();
  ASSERT_EQ(connection.connected, 1);
  EXPECT_EQ(backend.modes, Lines{"460800,N,8,1"});
  EXPECT_EQ(connection.lastConnectedBaudIndex, 7);

  form.SetItemIndex("ComboBox_COM_Baud", 9);
  EXPECT_EQ(connection.SelectedBaudIndex(), 7);
  form.SetItemIndex("ComboBox_COM_Baud", 5);
  EXPECT_EQ(connection.SelectedBaudIndex(), 5);
}

TEST_F(ConnectionTest, ReopenPortUsesTheChoicesWithoutTouchingTheState) {
  connection.ReopenPort(PortSelection{12, 6});
  EXPECT_NE(channel.openPort, nullptr);
  EXPECT_EQ(backend.openedNames, Lines{"COM12"});
  EXPECT_EQ(backend.modes, Lines{"230400,N,8,1"});
  EXPECT_EQ(connection.connected, 0);
  EXPECT_TRUE(form.memo.empty());
}

TEST(PortNumberOfText, TakesTheDigitsAfterThreeCharacters) {
  const std::pair<const char*, int> cases[] = {
      {"COM5", 5}, {"COM  5", 5}, {"COM12", 12}, {"COM", 0}, {"", 0},   {"COMx", 0},
      {"COM255", 255}, {"COM 7 (USB)", 7}, {"COM256", 0}, {"COM261", 5},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(PortNumberOfText(text), number) << text;
}

TEST(BaudRates, IndexOfValueOrHundredthsAndTheTable) {
  const std::pair<int32_t, int> cases[] = {{1152, 5}, {115200, 5}, {1234, 0},    {460800, 7},
                                           {4608, 7}, {4800, 0},   {48, 0},      {0, 0},
                                           {-9600, 0}, {9600, 1}};
  for (const auto& [value, index] : cases) EXPECT_EQ(BaudIndexOf(value), index) << value;
  EXPECT_EQ(BaudRateAt(6), 230400u);
  EXPECT_EQ(BaudRateAt(0), 4800u);
}

TEST(DateTimeText, FormatsWithAndWithoutSeparators) {
  EXPECT_TRUE(std::regex_match(DateText(true), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
  EXPECT_TRUE(std::regex_match(DateText(false), std::regex("[0-9]{8}")));
  EXPECT_TRUE(std::regex_match(TimeText(true), std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}")));
  EXPECT_TRUE(std::regex_match(TimeText(false), std::regex("[0-9]{6}")));
}

// SetPagesEnabled over the page tree: what follows the argument and what is
// always left enabled or disabled.
TEST_F(ConnectionTest, SetPagesEnabledFollowsTheArgumentExceptTheFixedControls) {
  connection.operationMode = OperationMode::DataLink;
  connection.SetPagesEnabled(false);
  EXPECT_FALSE(connection.pagesEnabled);
  for (const char* c : {"TabSheet_login", "MaskEdit_sno", "Button_update_sno_bin",
                        "Button_downloadlog", "TRK_Erase", "TabBIT", "CheckBox_RTC",
                        "BitBtn_Test", "Button_Reboot", "Edit_StringGrid"})
    EXPECT_FALSE(form.Enabled(c)) << c;
  for (const char* c : {"PageControl", "Edit_Filename", "Button_Browse", "BitBtn_offline_convert",
                        "TabSheet_logdata", "GroupBox1", "Label_convert_statistic",
                        "CheckBox_Google_Earth_View", "StringGrid1"})
    EXPECT_TRUE(form.Enabled(c)) << c;
  EXPECT_FALSE(form.Enabled("BitBtn_MapView"));

  connection.SetPagesEnabled(true);
  EXPECT_TRUE(connection.pagesEnabled);
  for (const char* c : {"MaskEdit_sno", "Button_downloadlog", "CheckBox_KEY", "BitBtn_Test"})
    EXPECT_TRUE(form.Enabled(c)) << c;
  EXPECT_FALSE(form.Enabled("BitBtn_MapView"));
}

TEST_F(ConnectionTest, SetPagesEnabledInTestModeLeavesTheLogDataControlsAlone) {
  connection.operationMode = OperationMode::Test;
  connection.SetPagesEnabled(true);
  form.SetEnabled("Button_clearlog", false);
  connection.SetPagesEnabled(false);
  EXPECT_TRUE(form.Enabled("Button_downloadlog"));  // kept its enabled state
  EXPECT_FALSE(form.Enabled("Button_clearlog"));    // kept its disabled state
  EXPECT_TRUE(form.Enabled("TabSheet_logdata"));
  EXPECT_FALSE(form.Enabled("MaskEdit_sno"));       // other pages follow
  EXPECT_FALSE(form.Enabled("CheckBox_RTC"));

  connection.SetPagesEnabled(true);
  EXPECT_FALSE(form.Enabled("Button_clearlog"));
  EXPECT_TRUE(form.Enabled("Button_Browse"));       // enabled by the fixed rule
}

}  // namespace
}  // namespace kelvo::test
