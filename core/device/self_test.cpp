#include "device/self_test.h"

#include <string>

#include "device/late_reply.h"
#include "feedback/operation_guard.h"
#include "protocol/codes.h"
#include "protocol/little_endian.h"

namespace kelvo {

std::array<uint8_t, 4> TestMaskBytes(uint32_t mask) {
  std::array<uint8_t, 4> bytes{};
  PutLe32(bytes.data(), mask);
  return bytes;
}

SelfTest::SelfTest(Connection& connection) : connection_(connection) {}

bool SelfTestResult::ItemPassed(const TestItem& item) const {
  const uint32_t bit = TestItemBit(item.tag);
  return bit != 0 && resultReceived && (requested & bit) != 0 && (passed & bit) != 0;
}

SelfTestResult SelfTest::RunSelfTest(TestMask mask) {
  return Guarded<SelfTestResult>(connection_.operations(), "Self-test",
                                 [&] { return RunSteps(mask); });
}

BatteryResult SelfTest::ReadBattery() {
  return Guarded<BatteryResult>(connection_.operations(), "Battery",
                                [&] { return ReadBatterySteps(); });
}

BatteryResult SelfTest::ReadBatterySteps() {
  SerialChannel& ch = connection_.channel();
  PacketLink& link = connection_.link();
  if (ch.openPort == nullptr) {
    return Boxed<BatteryResult>(Outcome::NoPort, "Com Port Error!");
  }
  BatteryResult result;
  // A reply of an earlier request still on its way would be read as this one.
  if (SettleLineIfNeeded(link, ch.openPort)) {
    ch.ClearReceiveRing(*ch.openPort);
    link.SendCommand(ch.openPort, CMD_BIT_VALUES);
    if (link.WaitForReply(ch.openPort, RSP_BIT_VALUES, kBitValuesBudget) == 0 && ReplyDataLength(link) >= 2)
      result.battery = ReadLe16(link.ReplyData());
  }
  if (display.battery) display.battery(result.battery);
  if (result.battery) {
    result.outcome = Outcome::Done;
  } else {
    result.outcome = ch.PortLost() ? Outcome::PortLost : Outcome::NoAnswer;
    result.detail = "no battery reading";
  }
  return result;
}

SelfTestResult SelfTest::RunSteps(TestMask mask) {
  SerialChannel& ch = connection_.channel();
  PacketLink& link = connection_.link();
  SelfTestResult run;

  if (display.verdict) display.verdict(VerdictIdle);
  if (ch.openPort == nullptr) {
    run.boxes.push_back("Com Port Error!");
    run.outcome = Outcome::NoPort;
    return run;
  }
  if (display.running) display.running(true);
  // An acknowledgement or result of an earlier request that is still on its
  // way would be read as this run's: make sure there is none first. When the
  // device does not answer that either, the run ends as unacknowledged.
  const bool lineClean = SettleLineIfNeeded(link, ch.openPort);
  ch.ClearReceiveRing(*ch.openPort);
  // The ticked items are read (and their colours reset) only with a port.
  if (display.asked) display.asked(mask);
  run.requested = mask;
  if (lineClean) {
    run.started = true;
    const std::array<uint8_t, 4> bytes = TestMaskBytes(mask);
    link.SendPacket(ch.openPort, CMD_BIT_START, bytes.data(), static_cast<uint16_t>(bytes.size()));
  }

  if (!lineClean || link.WaitForReply(ch.openPort, RSP_ACK, kBitAckBudget) != 0) {
    run.boxes.push_back("BIT Timeout Error");
    if (display.verdict) display.verdict(VerdictNoAnswer);
    run.verdict = VerdictNoAnswer;
    run.outcome = ch.PortLost() ? Outcome::PortLost : Outcome::NoAnswer;
    run.detail = "acknowledgement";
  } else {
    run.acknowledged = true;
    // A result without its four bytes of pass mask is no result.
    if (link.WaitForReply(ch.openPort, RSP_BIT_RESULT, kBitResultBudget) != 0 ||
        ReplyDataLength(link) < 4) {
      run.boxes.push_back("BIT acked,but no result ,timeout abort!");
      if (display.verdict) display.verdict(VerdictNoAnswer);
      run.verdict = VerdictNoAnswer;
      run.outcome = ch.PortLost() ? Outcome::PortLost : Outcome::NoAnswer;
      run.detail = "result";
    } else {
      run.resultReceived = true;
      const uint8_t* d = link.ReplyData();
      const uint32_t pass = ReadLe32(d);
      run.passed = pass;

      link.SendCommand(ch.openPort, CMD_BIT_VALUES);
      // No reading is no reading: it is shown as not measured, never as 0.
      if (link.WaitForReply(ch.openPort, RSP_BIT_VALUES, kBitValuesBudget) == 0 &&
          ReplyDataLength(link) >= 2) {
        const uint8_t* v = link.ReplyData();
        run.battery = ReadLe16(v);
      }
      if (display.battery) display.battery(run.battery);

      const bool allPassed = (mask | pass) == pass;
      // A battery asked for is judged by its reading too; one not asked for
      // is only shown (as not measured when no reading came).
      const bool batteryAsked = (mask & kBatteryItemBit) != 0;
      run.verdict = allPassed && (run.battery || !batteryAsked) ? VerdictPassed : VerdictFailed;
      run.outcome = run.verdict == VerdictPassed ? Outcome::Done
                    : ch.PortLost()              ? Outcome::PortLost
                                                 : Outcome::Failed;
      if (display.verdict) display.verdict(run.verdict);
      if (display.results) display.results(mask, pass);
      // The items asked for that did not pass, by caption.
      for (const TestItem& item : kTestItems) {
        const uint32_t bit = TestItemBit(item.tag);
        if ((mask & bit) == 0 || (pass & bit) != 0) continue;
        if (run.detail.find(item.caption) != std::string::npos) continue;
        run.detail += (run.detail.empty() ? "" : ", ") + std::string(item.caption);
      }
      if (!run.battery && batteryAsked)
        run.detail += (run.detail.empty() ? "" : ", ") + std::string("battery not measured");
    }
  }
  if (display.running) display.running(false);
  return run;
}

}  // namespace kelvo
