// The built-in self-test: the request mask, the verdict, the item verdicts,
// the battery reading and the two waits.
#include <gtest/gtest.h>

#include <map>

#include "device_fixture.h"

namespace kelvo::test {
namespace {

using Lines = std::vector<std::string>;

struct SelfTestFixture : DeviceFixture {
  void SetUp() override {
    DeviceFixture::SetUp();
    OpenPortOnly();
  }
  // The device acknowledges, reports `pass`, and reads the battery as `battery`.
  void Answer(uint32_t pass, Bytes battery = {0x1A, 0x10, 0x48, 0x00}) {
    device.replies[CMD_BIT_START] = {Frame(RSP_ACK), Frame(RSP_BIT_RESULT, Le32(pass))};
    if (!battery.empty()) device.replies[CMD_BIT_VALUES] = {Frame(RSP_BIT_VALUES, battery)};
  }
  void Tick(const std::vector<const char*>& boxes) {
    ticked = 0;
    for (const char* b : boxes) ticked |= TestItemBit(FindTestItemByShortName(b)->tag);
  }
  int Picture() const { return test.verdict; }
  // The verdict the item's box shows: passed, failed, or none.
  std::optional<bool> Mark(const char* box) const { return test.Item(*FindTestItemByShortName(box)); }
};

TEST_F(SelfTestFixture, StartTicksGiveTheDocumentedRequestAndPreview) {
  Answer(0x0400002A);
  RunTicked();
  ASSERT_GE(device.frames.size(), 1u);
  EXPECT_EQ(device.frames[0], (Bytes{0xA0, 0xA2, 0x05, 0x00, 0x13, 0x2A, 0x00, 0x00, 0x04, 0x41,
                                     0x00, 0xB0, 0xB3}));
  EXPECT_EQ(device.frames.at(1), (Bytes{0xA0, 0xA2, 0x01, 0x00, 0x34, 0x34, 0x00, 0xB0, 0xB3}));
  EXPECT_EQ(test.asked, TestMask{0x0400002A});
  EXPECT_EQ(TestMaskPreviewText(ticked), "000000000400002A==>000000000400002A");
  EXPECT_EQ(Mark("rtc"), true);
  EXPECT_EQ(Mark("gyro"), std::nullopt);
}

// Pass masks against ticks: the verdict and every box's verdict afterwards
// (G passed, R failed; W and Y: not judged, the box keeps its white or gray).
TEST_F(SelfTestFixture, VerdictsByPassMask) {
  const std::optional<bool> G = true, R = false, W = std::nullopt, Y = std::nullopt;
  struct Case {
    const char* name;
    std::vector<const char*> ticks;
    uint32_t pass;
    int picture;
    std::map<std::string, std::optional<bool>> marks;
  };
  const std::vector<const char*> formTicks = {"rtc", "sfm",
                                              "msensor", "gsensor", "battery"};
  const Case cases[] = {
      {"all pass", formTicks, 0x0400002A, VerdictPassed,
       {{"rtc", G}, {"sfm", G}, {"msensor", G},
        {"gsensor", G}, {"battery", G}, {"gyro", W}}},
      {"bit 3 missing", formTicks, 0x04000022, VerdictFailed,
       {{"rtc", G}, {"sfm", R}, {"msensor", R},
        {"gsensor", G}, {"battery", G}}},
      {"extra bits colour nothing", formTicks, 0xFFFFFFFF, VerdictPassed,
       {{"rtc", G}, {"keys", W}, {"buzzer", W}}},
      {"shared Tag colours the unticked box", {"msensor"}, 0x00000008, VerdictPassed,
       {{"msensor", G}, {"sfm", G}, {"rtc", W}}},
      {"shared Tag failing", {"msensor"}, 0, VerdictFailed,
       {{"msensor", R}, {"sfm", R}}},
      {"nothing ticked", {}, 0x12345678, VerdictPassed,
       {{"rtc", W}, {"msensor", W}, {"keys", W}}},
      {"TTFF adds nothing and stays gray", {"ttff", "keys"}, 1u << 27,
       VerdictPassed, {{"ttff", Y}, {"keys", G}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tick(c.ticks);
    test = {};
    device.payloads.clear();
    Answer(c.pass);
    RunTicked();
    uint32_t expectedMask = 0;
    for (const char* b : c.ticks) expectedMask |= TestItemBit(FindTestItemByShortName(b)->tag);
    ASSERT_FALSE(device.payloads.empty());
    EXPECT_EQ(device.payloads[0], (Bytes{CMD_BIT_START, Le32(expectedMask)[0],
                                         Le32(expectedMask)[1], Le32(expectedMask)[2],
                                         Le32(expectedMask)[3]}));
    EXPECT_EQ(Picture(), c.picture);
    for (const auto& [box, mark] : c.marks) EXPECT_EQ(Mark(box.c_str()), mark) << box;
    EXPECT_EQ(test.battery, uint16_t{4122});
    EXPECT_TRUE(form.boxes.empty());
    EXPECT_EQ(test.running, false);
  }
}

TEST_F(SelfTestFixture, NoAcknowledgementShowsTheNoAnswerPictureAndJudgesNoItem) {
  RunTicked();
  EXPECT_EQ(form.boxes, Lines{"BIT Timeout Error"});
  EXPECT_EQ(Picture(), VerdictNoAnswer);
  EXPECT_EQ(test.asked, ticked);  // the ticked boxes turn gray, the others white
  EXPECT_FALSE(test.requested.has_value());
  EXPECT_EQ(device.Codes(), std::vector<uint8_t>{CMD_BIT_START});  // no battery query
  EXPECT_EQ(test.running, false);
  // About 1500 poll cycles of 1 ms.
  EXPECT_GE(clock.now, 1500 * 1000);
  EXPECT_LT(clock.now, 5000 * 1000);
}

TEST_F(SelfTestFixture, AcknowledgedWithoutResultWaitsTheLongBudget) {
  device.replies[CMD_BIT_START] = {Frame(RSP_ACK)};
  RunTicked();
  EXPECT_EQ(form.boxes, Lines{"BIT acked,but no result ,timeout abort!"});
  EXPECT_EQ(Picture(), VerdictNoAnswer);
  EXPECT_FALSE(test.requested.has_value());
  EXPECT_FALSE(test.batteryShown);
  EXPECT_GE(clock.now, 65500LL * 1000);
  EXPECT_GT(pump.count, 65500 / 200 - 2);  // the window is serviced during the wait
  EXPECT_EQ(test.running, false);
}

// A battery reading that does not come is not measured: never shown as 0,
// and the run does not pass even though every item did. (One without its two
// bytes: reply_integrity_test.)
TEST_F(SelfTestFixture, BatteryWithoutReadingIsNotMeasuredAndTheRunDoesNotPass) {
  Answer(0x0400002A, {});
  const SelfTestResult run = RunTicked();
  EXPECT_TRUE(test.batteryShown);  // shown as not measured
  EXPECT_FALSE(test.battery.has_value());
  EXPECT_FALSE(run.battery.has_value());
  EXPECT_EQ(run.outcome, Outcome::Failed);
  EXPECT_EQ(run.detail, "battery not measured");
  EXPECT_TRUE(form.boxes.empty());
  EXPECT_EQ(Picture(), VerdictFailed);
  // The items themselves keep their own verdicts.
  EXPECT_EQ(Mark("rtc"), true);
}

// A battery that was not asked for is shown, as not measured when its
// reading does not come, but judges nothing: the run passes on its items.
TEST_F(SelfTestFixture, BatteryNotAskedForDoesNotDecideTheVerdict) {
  const TestMask rtcAndKeys = TestItemBit(1) | TestItemBit(14);
  Answer(rtcAndKeys, {});
  const SelfTestResult run = selfTest.RunSelfTest(rtcAndKeys);
  EXPECT_TRUE(test.batteryShown);
  EXPECT_FALSE(run.battery.has_value());
  EXPECT_EQ(run.outcome, Outcome::Done);
  EXPECT_EQ(run.verdict, VerdictPassed);
  EXPECT_EQ(run.detail, "");
  EXPECT_EQ(Picture(), VerdictPassed);

  // An item that failed still fails it, and the battery is not named. (The
  // unanswered battery query makes the next run settle the line first.)
  device.replies[kConfig(SUB_FW_VERSION)] = {Frame(RSP_FW_VERSION, Text0("KELVO 2.14"))};
  Answer(TestItemBit(1), {});
  const SelfTestResult failed = selfTest.RunSelfTest(rtcAndKeys);
  EXPECT_EQ(failed.outcome, Outcome::Failed);
  EXPECT_EQ(failed.detail, "Touch Keys");
}

// The typed run takes its mask from the call, whatever is ticked, and says
// which items passed and which did not.
TEST_F(SelfTestFixture, RunSelfTestTakesItsMaskAndNamesTheFailedItems) {
  Tick({});
  const TestMask rtcAndBattery = TestItemBit(1) | TestItemBit(6);
  Answer(TestItemBit(1));
  const SelfTestResult failed = selfTest.RunSelfTest(rtcAndBattery);
  ASSERT_GE(device.frames.size(), 1u);
  EXPECT_EQ(device.payloads.at(0), (Bytes{CMD_BIT_START, 0x20, 0x00, 0x00, 0x04}));
  EXPECT_EQ(failed.outcome, Outcome::Failed);
  EXPECT_EQ(failed.detail, "Battery");
  EXPECT_EQ(failed.requested, rtcAndBattery);
  EXPECT_EQ(failed.battery, 0x101Au);
  EXPECT_TRUE(failed.ItemPassed(kTestItems[0]));   // RTC
  EXPECT_FALSE(failed.ItemPassed(kTestItems[5]));  // Battery
  EXPECT_FALSE(failed.ItemPassed(kTestItems[4]));  // Gyro: not asked for
  EXPECT_EQ(Picture(), VerdictFailed);

  device.payloads.clear();
  Answer(rtcAndBattery);
  const SelfTestResult passed = selfTest.RunSelfTest(rtcAndBattery);
  EXPECT_EQ(passed.outcome, Outcome::Done);
  EXPECT_EQ(passed.detail, "");
  EXPECT_TRUE(passed.ItemPassed(kTestItems[5]));

  // No answer to the request.
  device.replies.clear();
  const SelfTestResult silent = selfTest.RunSelfTest(rtcAndBattery);
  EXPECT_EQ(silent.outcome, Outcome::NoAnswer);
  EXPECT_EQ(silent.detail, "acknowledgement");
}

TEST_F(SelfTestFixture, NoPortShowsComPortErrorAndTheIdlePicture) {
  channel.CloseSerialPort(channel.openPort);
  channel.openPort = nullptr;
  EXPECT_EQ(RunTicked().outcome, Outcome::NoPort);
  EXPECT_EQ(form.boxes, Lines{"Com Port Error!"});
  EXPECT_EQ(Picture(), VerdictIdle);
  EXPECT_FALSE(test.asked.has_value());  // colours unchanged
  EXPECT_FALSE(test.requested.has_value());
  EXPECT_TRUE(backend.written.empty());
}

// The battery read on its own: the query alone, its reading, and what a
// missing or short reply gives.
TEST_F(SelfTestFixture, BatteryReadAloneGivesTheReadingOrNone) {
  struct Case {
    const char* name;
    std::vector<Bytes> replies;
    Outcome outcome;
    std::optional<uint16_t> battery;
  };
  const Case cases[] = {
      {"reading", {Frame(RSP_BIT_VALUES, {0x1A, 0x10, 0x48, 0x00})}, Outcome::Done, 4122},
      {"one byte only", {Frame(RSP_BIT_VALUES, {0x1A})}, Outcome::NoAnswer, std::nullopt},
      {"no reply", {}, Outcome::NoAnswer, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device.replies.clear();
    device.payloads.clear();
    test = {};
    if (!c.replies.empty()) device.replies[CMD_BIT_VALUES] = c.replies;
    const int64_t before = clock.now;
    const BatteryResult r = form.Present(selfTest.ReadBattery());
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.battery, c.battery);
    EXPECT_EQ(r.detail, c.battery ? "" : "no battery reading");
    EXPECT_EQ(device.payloads, std::vector<Bytes>{{CMD_BIT_VALUES}});
    EXPECT_TRUE(test.batteryShown);
    EXPECT_EQ(test.battery, c.battery);
    EXPECT_FALSE(test.asked.has_value());  // no test run
    EXPECT_EQ(test.verdict, -1);
    EXPECT_TRUE(form.boxes.empty());
    if (c.replies.empty()) EXPECT_GE(clock.now - before, 1500 * 1000);  // the whole budget
  }

  channel.CloseSerialPort(channel.openPort);
  channel.openPort = nullptr;
  backend.written.clear();
  EXPECT_EQ(form.Present(selfTest.ReadBattery()).outcome, Outcome::NoPort);
  EXPECT_EQ(form.boxes, Lines{"Com Port Error!"});
  EXPECT_TRUE(backend.written.empty());
}

}  // namespace
}  // namespace kelvo::test
