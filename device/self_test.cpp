#include "device/self_test.h"

#include <string>

#include "device/late_reply.h"
#include "link/codes.h"
#include "link/little_endian.h"

namespace kelvo {

std::array<uint8_t, 4> TestMaskBytes(uint32_t mask) {
  std::array<uint8_t, 4> bytes{};
  PutLe32(bytes.data(), mask);
  return bytes;
}

SelfTest::SelfTest(Connection& connection) : connection_(connection) {}

void SelfTest::BitBtn_TestClick() {
  Form& form = connection_.form();
  SerialChannel& ch = connection_.channel();
  PacketLink& link = connection_.link();
  lastRun = SelfTestRun{};

  ShowTestPicture(form, VerdictIdle);
  if (ch.openPort == nullptr) {
    form.MessageBox("Com Port Error!");
    return;
  }
  form.SetEnabled("BitBtn_Test", false);
  form.SetCursor(CursorShape::Hourglass);
  // An acknowledgement or result of an earlier request that is still on its
  // way would be read as this run's: make sure there is none first. When the
  // device does not answer that either, the run ends as unacknowledged.
  const bool lineClean = SettleLineIfNeeded(link, ch.openPort);
  ch.ClearReceiveRing(*ch.openPort);
  const uint32_t mask = CollectTestMask(form);
  lastRun.requested = mask;
  if (lineClean) {
    lastRun.started = true;
    const std::array<uint8_t, 4> bytes = TestMaskBytes(mask);
    link.SendPacket(ch.openPort, CMD_BIT_START, bytes.data(), static_cast<uint16_t>(bytes.size()));
  }

  if (!lineClean || link.WaitForReply(ch.openPort, RSP_ACK, kBitAckBudget) != 0) {
    form.MessageBox("BIT Timeout Error");
    ShowTestPicture(form, VerdictNoAnswer);
    lastRun.verdict = VerdictNoAnswer;
  } else {
    lastRun.acknowledged = true;
    // A result without its four bytes of pass mask is no result.
    if (link.WaitForReply(ch.openPort, RSP_BIT_RESULT, kBitResultBudget) != 0 ||
        ReplyDataLength(link) < 4) {
      form.MessageBox("BIT acked,but no result ,timeout abort!");
      ShowTestPicture(form, VerdictNoAnswer);
      lastRun.verdict = VerdictNoAnswer;
    } else {
      lastRun.resultReceived = true;
      const uint8_t* d = link.ReplyData();
      const uint32_t pass = ReadLe32(d);
      lastRun.passed = pass;

      link.SendCommand(ch.openPort, CMD_BIT_VALUES);
      uint16_t battery = 0;
      if (link.WaitForReply(ch.openPort, RSP_BIT_VALUES, kBitValuesBudget) == 0 &&
          ReplyDataLength(link) >= 2) {
        const uint8_t* v = link.ReplyData();
        battery = ReadLe16(v);
      }
      lastRun.battery = battery;
      form.SetText("Edit_batt", std::to_string(battery));

      lastRun.verdict = (mask | pass) == pass ? VerdictPassed : VerdictFailed;
      ShowTestPicture(form, lastRun.verdict);
      ShowTestResults(form, mask, pass);
    }
  }
  form.SetCursor(CursorShape::Arrow);
  form.SetEnabled("BitBtn_Test", true);
}

void SelfTest::Button2Click() {
  Form& form = connection_.form();
  const uint32_t mask = CollectTestMask(form);
  ShowTestResults(form, mask, mask);
  form.MessageBox(TestMaskPreviewText(mask));
}

}  // namespace kelvo
