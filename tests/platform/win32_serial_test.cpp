// The Win32 serial backend, run under Windows or Wine: a missing port, the
// causes of a failed open and, when the test script has linked a simulator
// to a COM port, the device itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

#include "recorded_feedback.h"
#include "protocol/packet_link.h"
#include "protocol/serial_channel.h"
#include "platform/platform_factory.h"
#include "platform/system_clock.h"
#include "platform/win32_serial.h"
#include "ports/com_map.h"

namespace kelvo {
namespace {

TEST(Win32SerialTest, MissingPortDoesNotOpen) {
  Win32SerialBackend backend{ComMapResolver()};
  EXPECT_FALSE(backend.Open("COM254"));
  EXPECT_FALSE(backend.IsOpen());
  EXPECT_NE(backend.LastError(), 0u);
  EXPECT_EQ(backend.OpenFailure(), "not present");
  EXPECT_FALSE(backend.Open("LPT1x"));  // not a port name: nothing to resolve
  EXPECT_EQ(backend.OpenFailure(), "not present");
  EXPECT_EQ(backend.Write(reinterpret_cast<const uint8_t*>("x"), 1), 0u);
}

TEST(Win32SerialTest, OpenFailuresNameTheirCause) {
  EXPECT_EQ(OpenFailureText(ERROR_ACCESS_DENIED), "in use by another program");
  EXPECT_EQ(OpenFailureText(ERROR_SHARING_VIOLATION), "in use by another program");
  EXPECT_EQ(OpenFailureText(ERROR_FILE_NOT_FOUND), "not present");
  EXPECT_EQ(OpenFailureText(ERROR_PATH_NOT_FOUND), "not present");
  // Anything else: the system's text, without its line end.
  const std::string other = OpenFailureText(ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(other.empty());
  EXPECT_EQ(other.find_first_of("\r\n"), std::string::npos) << other;
  EXPECT_NE(other, OpenFailureText(ERROR_GEN_FAILURE));
}

// The device end to end, when the test script has linked a simulator as
// KELVO_WINE_SIM_COM (for example COM9 through $WINEPREFIX/dosdevices/com9);
// the simulator must hang up in the middle of its first firmware-version
// reply (--fault hangup-mid@05.06:1), as an unplugged device would.
TEST(Win32SerialTest, SyncAnswersThenTheVanishedPortTurnsLost) {
  const char* com = std::getenv("KELVO_WINE_SIM_COM");
  if (com == nullptr || *com == '\0') GTEST_SKIP() << "no simulator linked (KELVO_WINE_SIM_COM)";

  RecordedFeedback form;
  std::unique_ptr<Clock> clock = MakeSystemClock();
  NoMessagePump pump;
  Win32SerialBackend backend{ComMapResolver()};
  SerialChannel channel{backend, *clock, pump, form};
  PacketLink link{channel, form};

  channel.openPort = channel.OpenSerialPort(com, "460800,N,8,1", channel.port, kRingSize, kReadBufferSize);
  ASSERT_NE(channel.openPort, nullptr) << "GetLastError " << backend.LastError();
  EXPECT_EQ(backend.OpenFailure(), "");
  // The driver holds exactly the link timeouts.
  EXPECT_EQ(backend.GetTimeouts(), kLinkTimeouts);

  channel.ClearReceiveRing(*channel.openPort);
  ASSERT_TRUE(link.SendCommand(channel.openPort, CMD_SYNC));
  ASSERT_EQ(link.WaitForReply(channel.openPort, RSP_ACK, 2000), 0);
  EXPECT_NE(form.memoBin.find("A0 A2 01 00 02 02 00 B0 B3"), std::string::npos) << form.memoBin;

  // Half a reply, then the device is gone: the wait runs out, and the next
  // write finds the port lost.
  link.SendCommandArg(channel.openPort, CMD_CONFIG, SUB_FW_VERSION);
  EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_FW_VERSION, 50), 1);
  const uint8_t sync[1] = {CMD_SYNC};
  for (int i = 0; i < 50 && !backend.Lost(); ++i) channel.WriteBytes(channel.openPort, sync, 1);
  ASSERT_TRUE(backend.Lost()) << "GetLastError " << backend.LastError();
  EXPECT_FALSE(channel.WriteBytes(channel.openPort, sync, 1));

  // A wait on the lost port ends at once, as lost: nothing is left to wait for.
  const int64_t t0 = clock->Counter();
  EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_ACK, 3000), 1);
  const double wall = static_cast<double>(clock->Counter() - t0) / static_cast<double>(clock->Frequency());
  EXPECT_LT(wall, 1.0);
  EXPECT_TRUE(channel.PortLost());
  channel.CloseSerialPort(channel.openPort);
  channel.openPort = nullptr;
  EXPECT_FALSE(backend.IsOpen());
}

}  // namespace
}  // namespace kelvo
