// Serial number and user name writes, and the control commands.
#include <gtest/gtest.h>

#include "device_fixture.h"

namespace kelvo::test {
namespace {

using Lines = std::vector<std::string>;
// The identity writes as the window makes them: the field's text without its
// blanks (the window puts that back into the field); their boxes shown.
struct SettingsTest : DeviceFixture {
  std::string serialField;  // what the serial number field holds
  std::string userField;    // what the user name field holds
  SettingResult WriteSerialField() {
    return form.Present(settings.WriteSerialNumberText(WithoutSpaces(serialField)));
  }
  SettingResult WriteUserField() { return form.Present(settings.WriteUserName(WithoutSpaces(userField))); }
};

TEST_F(SettingsTest, SerialNumberWriteSendsLittleEndianAndNeedsTheEcho) {
  ConnectDataLink();
  serialField = "000001234";
  device.replies[kConfig(SUB_WRITE_SERIAL)] = {Frame(RSP_SERIAL_WRITTEN, {0xD2, 0x04, 0x00, 0x00})};
  const SettingResult result = WriteSerialField();
  ASSERT_EQ(device.frames.size(), 1u);
  EXPECT_EQ(device.frames[0], (Bytes{0xA0, 0xA2, 0x06, 0x00, 0x05, 0x02, 0xD2, 0x04, 0x00, 0x00,
                                     0xDD, 0x00, 0xB0, 0xB3}));
  EXPECT_EQ(form.memo, Lines{"Device Serial Number updated successfully."});
  EXPECT_EQ(connection.deviceInfo.serialNumber, 1234u);
  ASSERT_TRUE(shown.info.has_value());  // the confirmed number is shown
  EXPECT_EQ(shown.info->serialNumber, 1234u);
  EXPECT_EQ(result.outcome, Outcome::Done);
}

TEST_F(SettingsTest, SerialNumberUnconfirmedLeavesDeviceInfoUnchanged) {
  ConnectDataLink(1234);
  // An echo of another number.
  serialField = "999999999";
  device.replies[kConfig(SUB_WRITE_SERIAL)] = {Frame(RSP_SERIAL_WRITTEN, Le32(999999998))};
  SettingResult result = WriteSerialField();
  EXPECT_EQ(device.payloads.at(0), (Bytes{0x05, 0x02, 0xFF, 0xC9, 0x9A, 0x3B}));
  EXPECT_EQ(form.memo, Lines{"Device Serial Number updated unsuccessfully!"});
  EXPECT_EQ(result.outcome, Outcome::Mismatch);
  EXPECT_EQ(connection.deviceInfo.serialNumber, 1234u);

  // No answer at all.
  form.memo.clear();
  device.replies.clear();
  serialField = "000000042";
  result = WriteSerialField();
  EXPECT_EQ(form.memo, Lines{"Timeout Error"});
  EXPECT_EQ(result.outcome, Outcome::NoAnswer);
  EXPECT_EQ(connection.deviceInfo.serialNumber, 1234u);
}

// Input checks of the serial number field: the box, the cleaned field, and
// nothing sent when rejected.
TEST_F(SettingsTest, SerialNumberInputChecks) {
  ConnectDataLink();
  // The device answers every write (with a number of its own, so that the
  // field keeps the cleaned text) and no wait runs out between the cases.
  device.replies[kConfig(SUB_WRITE_SERIAL)] = {Frame(RSP_SERIAL_WRITTEN, Le32(0xFFFFFFFF))};
  struct Case {
    std::string typed;
    std::string cleaned;
    std::string box;  // empty: accepted and sent
  };
  const Case cases[] = {
      {"999999999", "999999999", ""},
      {"0", "0", ""},
      {" 12 34 ", "1234", ""},
      {"1234567890", "1234567890", "SNO format Error!"},
      {"12a4", "12a4",
       "SNO format Error: \"12a4\" is not a decimal number; enter up to 9 digits 0-9 "
       "(0~999999999)!"},
      {"1234_____", "1234_____", SerialNotNumberText("1234_____")},  // mask places left blank
      {"   ", "", SerialNotNumberText("")},
      {"-1", "-1", "SNO format Error(0~999999999)!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    form.boxes.clear();
    device.payloads.clear();
    serialField = c.typed;
    const SettingResult result = WriteSerialField();
    if (!c.box.empty()) {
      EXPECT_EQ(form.boxes, Lines{c.box});
      EXPECT_TRUE(device.payloads.empty());
      EXPECT_EQ(result.outcome, Outcome::Refused);
    } else {
      EXPECT_TRUE(form.boxes.empty());
      ASSERT_EQ(device.payloads.size(), 1u);
      Bytes expected = {CMD_CONFIG, SUB_WRITE_SERIAL};
      for (uint8_t b : Le32(static_cast<uint32_t>(std::stoul(c.cleaned)))) expected.push_back(b);
      EXPECT_EQ(device.payloads[0], expected);
    }
  }
}

// The typed writes take their values as given, refuse what does not fit
// with the button's box, and report the echo's verdict.
TEST_F(SettingsTest, TypedWritesTakeTheirValuesAndRefuseWhatDoesNotFit) {
  ConnectDataLink();
  const SettingResult tooLarge = form.Present(settings.WriteSerialNumber(1000000000));
  EXPECT_EQ(tooLarge.outcome, Outcome::Refused);
  EXPECT_EQ(form.boxes, Lines{"SNO format Error(0~999999999)!"});
  const SettingResult tooLong = form.Present(settings.WriteUserName("sixteen-letters!"));
  EXPECT_EQ(tooLong.outcome, Outcome::Refused);
  EXPECT_EQ(form.boxes, (Lines{"SNO format Error(0~999999999)!", "Username format Error(1~15 char)!"}));
  EXPECT_TRUE(device.payloads.empty());
  EXPECT_FALSE(shown.info.has_value());  // nothing shown

  device.replies[kConfig(SUB_WRITE_SERIAL)] = {Frame(RSP_SERIAL_WRITTEN, Le32(42))};
  const SettingResult written = settings.WriteSerialNumber(42);
  EXPECT_EQ(written.outcome, Outcome::Done);
  EXPECT_EQ(device.payloads.at(0), (Bytes{CMD_CONFIG, SUB_WRITE_SERIAL, 42, 0, 0, 0}));
  EXPECT_EQ(connection.deviceInfo.serialNumber, 42u);
  ASSERT_TRUE(shown.info.has_value());  // the confirmed number is shown
  EXPECT_EQ(shown.info->serialNumber, 42u);

  device.replies[kConfig(SUB_WRITE_USERNAME)] = {Frame(RSP_USERNAME_WRITTEN, Text0("bobby"))};
  const SettingResult other = settings.WriteUserName("amy");
  EXPECT_EQ(other.outcome, Outcome::Mismatch);
  EXPECT_EQ(connection.deviceInfo.userName, "bob");
}

TEST_F(SettingsTest, WritesWithoutAPortShowComPortError) {
  serialField = "12";
  userField = "bob";
  EXPECT_EQ(WriteSerialField().outcome, Outcome::NoPort);
  EXPECT_EQ(WriteUserField().outcome, Outcome::NoPort);
  EXPECT_EQ(form.boxes, (Lines{"Com Port Error!", "Com Port Error!"}));
  EXPECT_TRUE(backend.written.empty());
}

TEST_F(SettingsTest, UserNameIsSentWithoutSpacesInAZeroFilledArea) {
  ConnectDataLink();
  // The device echoes the name area.
  device.onRequest = [this](const Bytes& p) {
    if (p[0] == CMD_CONFIG && p[1] == SUB_WRITE_USERNAME)
      backend.Queue(Frame(RSP_USERNAME_WRITTEN, Bytes(p.begin() + 2, p.end())));
  };
  userField = "ab cd";
  WriteUserField();
  ASSERT_EQ(device.payloads.size(), 1u);
  Bytes expected = {0x05, 0x03, 'a', 'b', 'c', 'd'};
  expected.resize(18, 0);
  EXPECT_EQ(device.payloads[0], expected);
  EXPECT_EQ(form.memo, Lines{"Username updated successfully."});
  EXPECT_EQ(connection.deviceInfo.userName, "abcd");

  // Exactly 15 characters: the sixteenth byte of the area is 0.
  device.payloads.clear();
  userField = "abcdefghijklmno";
  WriteUserField();
  ASSERT_EQ(device.payloads.size(), 1u);
  EXPECT_EQ(device.payloads[0].size(), 18u);
  EXPECT_EQ(device.payloads[0][16], 'o');
  EXPECT_EQ(device.payloads[0][17], 0);
  EXPECT_EQ(connection.deviceInfo.userName, "abcdefghijklmno");

  // Sixteen characters are rejected before anything is sent.
  device.payloads.clear();
  userField = "abcdefghijklmnop";
  WriteUserField();
  EXPECT_EQ(form.boxes, Lines{"Username format Error(1~15 char)!"});
  EXPECT_TRUE(device.payloads.empty());
  EXPECT_EQ(connection.deviceInfo.userName, "abcdefghijklmno");
}

// A user name must be 1 to 15 printable ASCII characters: anything else is
// refused with a box before anything is sent, and DeviceInfo keeps its name.
TEST_F(SettingsTest, UserNamesOutsideOneToFifteenPrintableAsciiAreRefused) {
  ConnectDataLink(1, "bob");
  const char* kLength = "Username format Error(1~15 char)!";
  const struct {
    std::string name;
    std::string box;
  } cases[] = {
      {"", kLength},
      {"abcdefghijklmnop", kLength},
      {"J\xC3\xB6rgM\xC3\xBCller", UserNameNotAsciiText("J\xC3\xB6rgM\xC3\xBCller")},
      {"tab\tname", UserNameNotAsciiText("tab\tname")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form.boxes.clear();
    const SettingResult result = form.Present(settings.WriteUserName(c.name));
    EXPECT_EQ(result.outcome, Outcome::Refused);
    EXPECT_EQ(form.boxes, Lines{c.box});
    EXPECT_TRUE(device.payloads.empty());
    EXPECT_TRUE(form.memo.empty());
    EXPECT_EQ(connection.deviceInfo.userName, "bob");
  }
}

TEST_F(SettingsTest, UserNameEchoChecks) {
  ConnectDataLink(1, "bob");
  struct Case {
    const char* name;
    Bytes echo;  // empty: no answer
    const char* line;
    const char* userAfter;
  };
  const Case cases[] = {
      {"alice", {'a', 'l', 'i', 'x', 'e', 0}, "Username updated unsuccessfully!", "bob"},
      {"alice", {}, "Timeout Error!", "bob"},
      {"alice", {'a', 'l', 'i', 'c', 'e', '?'}, "Username updated successfully.", "alice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.line);
    form.memo.clear();
    device.replies.clear();
    if (!c.echo.empty()) device.replies[kConfig(SUB_WRITE_USERNAME)] = {Frame(RSP_USERNAME_WRITTEN, c.echo)};
    userField = c.name;
    WriteUserField();
    EXPECT_EQ(form.memo, Lines{c.line});
    EXPECT_EQ(connection.deviceInfo.userName, c.userAfter);
  }
}

// A confirmed write renames the device in the caption; the proposed log
// file name stays (it may have been edited). An unconfirmed one changes
// neither.
TEST_F(SettingsTest, ConfirmedWritesRenameTheCaptionButNotTheFileName) {
  ConnectDataLink(1234, "bob");
  ASSERT_EQ(shown.caption, "Drimo Link V1.1V0529U (000001234::bob)");
  device.replies[kConfig(SUB_WRITE_SERIAL)] = {Frame(RSP_SERIAL_WRITTEN, Le32(55))};
  serialField = "55";
  WriteSerialField();
  ASSERT_EQ(connection.deviceInfo.serialNumber, 55u);
  EXPECT_EQ(shown.caption, "Drimo Link V1.1V0529U (000000055::bob)");
  EXPECT_EQ(shown.events, Lines{"info 55 bob 100 2097152"});  // no new file name

  device.replies[kConfig(SUB_WRITE_USERNAME)] = {Frame(RSP_USERNAME_WRITTEN, Text0("alice"))};
  userField = "alice";
  WriteUserField();
  EXPECT_EQ(shown.caption, "Drimo Link V1.1V0529U (000000055::alice)");

  device.replies[kConfig(SUB_WRITE_USERNAME)] = {Frame(RSP_USERNAME_WRITTEN, Text0("zzz"))};
  userField = "carol";
  WriteUserField();
  EXPECT_EQ(shown.caption, "Drimo Link V1.1V0529U (000000055::alice)");
}

// Each simple control command: its request, its two lines, its button.
TEST_F(SettingsTest, ControlCommandsReportAcknowledgementOrFailure) {
  struct Case {
    ControlAction action;
    const ControlCommand* command;
  };
  const Case cases[] = {
      {ControlAction::DisableNmea, &kDisableNmea},
      {ControlAction::GpsPowerOn, &kGpsPowerOn},
      {ControlAction::GpsPowerOff, &kGpsPowerOff},
      {ControlAction::DebugFlagOn, &kDebugFlagOn},
  };
  ConnectDataLink();
  auto enableNmea = [this] { return settings.RunControl(ControlAction::EnableNmea); };
  std::vector<std::pair<std::function<SettingResult()>, const ControlCommand*>> all = {{enableNmea, &kEnableNmea}};
  for (const Case& c : cases) all.emplace_back([this, c] { return settings.RunControl(c.action); }, c.command);

  bool afterTimeout = false;
  for (const auto& [click, command] : all) {
    SCOPED_TRACE(command->successLine);
    for (bool answered : {true, false}) {
      form.memo.clear();
      device.payloads.clear();
      device.replies.clear();
      if (answered) device.replies[command->command] = {Frame(RSP_ACK)};
      EXPECT_EQ(click().outcome, answered ? Outcome::Done : Outcome::NoAnswer);
      EXPECT_EQ(device.frames.back(), (Bytes{0xA0, 0xA2, 0x01, 0x00, command->command,
                                             command->command, 0x00, 0xB0, 0xB3}));
      // After an unanswered command the firmware version is asked for
      // first, so that a late ACK cannot pass for this command's.
      if (afterTimeout) {
        ASSERT_EQ(device.payloads.size(), 2u);
        EXPECT_EQ(device.payloads[0], (Bytes{CMD_CONFIG, SUB_FW_VERSION}));
      } else {
        EXPECT_EQ(device.payloads.size(), 1u);
      }
      afterTimeout = !answered;
      EXPECT_EQ(form.memo, Lines{answered ? command->successLine : command->failureLine});
    }
  }
  EXPECT_EQ(kEnableNmea.successLine, std::string("GPS2VCOM ON..."));
  EXPECT_EQ(kDebugFlagOn.failureLine, std::string("ZelkLink Debug flag failed!"));
}

TEST_F(SettingsTest, ControlCommandsWithoutAPortDoNothing) {
  for (ControlAction action : {ControlAction::GpsPowerOn, ControlAction::Reboot, ControlAction::ColdStart})
    EXPECT_EQ(form.Present(settings.RunControl(action)).outcome, Outcome::NoPort);
  EXPECT_TRUE(backend.written.empty());
  EXPECT_TRUE(form.memo.empty());
  EXPECT_TRUE(form.boxes.empty());
}

TEST_F(SettingsTest, RebootAcknowledgedDisconnects) {
  ConnectDataLink();
  device.replies[CMD_REBOOT] = {Frame(RSP_ACK)};
  settings.RunControl(ControlAction::Reboot);
  EXPECT_EQ(form.memo, (Lines{"Reboot device...", "Device reboot OK...", "Disconnect device...",
                              "Device disconnected."}));
  EXPECT_EQ(device.Codes(), (std::vector<uint8_t>{CMD_REBOOT, CMD_LINK_END}));
  EXPECT_EQ(connection.connected, 0);
  EXPECT_EQ(shown.events, (Lines{"dump shown", "pages off", "choices on", "button down", "ended"}));

  // Not acknowledged: the connection stays.
  ConnectDataLink();
  settings.RunControl(ControlAction::Reboot);
  EXPECT_EQ(form.memo, (Lines{"Reboot device...", "Device reboot failed!"}));
  EXPECT_EQ(connection.connected, 1);
}

TEST_F(SettingsTest, ColdStartGoesOnWhenNmeaIsNotAcknowledged) {
  ConnectDataLink();
  device.replies[CMD_GPS_COLD_START] = {Frame(RSP_ACK)};
  settings.RunControl(ControlAction::ColdStart);
  // The unanswered NMEA command: the line is settled before the cold start.
  EXPECT_EQ(device.Codes(), (std::vector<uint8_t>{CMD_GPS2VCOM_ON, CMD_CONFIG, CMD_GPS_COLD_START,
                                                  CMD_LINK_END}));
  EXPECT_EQ(form.memo, (Lines{"GPS2VCOM on set failed!", "GPS Cold Start...",
                              "GPS/NMEA enabled,closing COM port...", "Device disconnected."}));
  // The connection is down, and the display shows it: the choices free,
  // the button "Connect", the end told; the next connect connects again.
  EXPECT_EQ(connection.connected, 0);
  EXPECT_EQ(channel.openPort, nullptr);
  EXPECT_EQ(shown.events, (Lines{"dump shown", "pages off", "choices on", "button down", "ended"}));

  device.AnswerConnection();
  device.payloads.clear();
  connection.Connect(kCom3DataLink);
  EXPECT_EQ(connection.connected, 1);
  EXPECT_EQ(device.Codes().front(), CMD_LINK_MODE);
}

// The typed control commands: a cold start frees the port and ends the
// connection as a disconnect does; without a connection nothing is sent.
TEST_F(SettingsTest, TypedControlCommandsReportTheirEnd) {
  EXPECT_EQ(settings.RunControl(ControlAction::GpsPowerOff).outcome, Outcome::NoPort);
  EXPECT_TRUE(backend.written.empty());

  ConnectDataLink();
  device.replies[CMD_GPS2VCOM_ON] = {Frame(RSP_ACK)};
  device.replies[CMD_GPS_COLD_START] = {Frame(RSP_ACK)};
  const SettingResult coldStart = settings.RunControl(ControlAction::ColdStart);
  EXPECT_EQ(coldStart.outcome, Outcome::Done);
  EXPECT_EQ(device.Codes(), (std::vector<uint8_t>{CMD_GPS2VCOM_ON, CMD_GPS_COLD_START, CMD_LINK_END}));
  EXPECT_EQ(connection.connected, 0);
  EXPECT_EQ(channel.openPort, nullptr);
  EXPECT_EQ(shown.events, (Lines{"dump shown", "pages off", "choices on", "button down", "ended"}));
}

TEST_F(SettingsTest, ColdStartNotAcknowledgedKeepsTheConnection) {
  ConnectDataLink();
  device.replies[CMD_GPS2VCOM_ON] = {Frame(RSP_ACK)};
  settings.RunControl(ControlAction::ColdStart);
  EXPECT_EQ(form.memo, (Lines{"GPS2VCOM ON...", "GPS Cold Start failed!"}));
  EXPECT_EQ(connection.connected, 1);
}

}  // namespace
}  // namespace kelvo::test
