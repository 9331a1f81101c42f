// The clear procedure's three stages and the one-step clear, against a
// scripted device and against kelvo-sim's device in this process.
#include "transfer_fixture.h"
#include "inproc_stack.h"

#include <algorithm>

#include "protocol/codes.h"

namespace kelvo::test {
namespace {

struct LogClearTest : TransferFixture {
  // The device acknowledges (unless ack is false) and, when doneCode is set,
  // sends that completion code right behind the acknowledgement.
  bool ack = true;
  int doneCode = -1;
  void SetUp() override {
    TransferFixture::SetUp();
    connection.deviceInfo.pointsLogged = 1234;
    connection.deviceInfo.logCapacity = 2u * 1024 * 1024;
    device.handler = [this](const Bytes& p) -> Bytes {
      if (!ack) return {};
      Bytes out = Frame(RSP_ACK);
      if (doneCode >= 0) {
        const Bytes done = Frame(static_cast<uint8_t>(doneCode));
        out.insert(out.end(), done.begin(), done.end());
      }
      return out;
    };
  }
};

TEST_F(LogClearTest, BothModesSendTheirRequestAndFinishOnTheirCompletionCode) {
  struct Case {
    ClearMode mode;
    const char* button;
    Bytes wire;
    uint8_t done;
  };
  const Case cases[] = {
      {ClearMode::Full, "Button_clearlog",
       {0xA0, 0xA2, 0x02, 0x00, 0x05, 0x0B, 0x10, 0x00, 0xB0, 0xB3}, 0x8B},
      {ClearMode::Quick, "Button_QuickClear",
       {0xA0, 0xA2, 0x02, 0x00, 0x05, 0x04, 0x09, 0x00, 0xB0, 0xB3}, 0x84},
  };
  for (const Case& c : cases) {
    device.frames.clear();
    form.memo.clear();
    connection.deviceInfo.pointsLogged = 1234;
    doneCode = c.done;
    form.answers.push_back(true);
    const ClearResult result = form.Present(clear.ClearLog(c.mode));
    ASSERT_EQ(device.frames.size(), 1u) << c.button;
    EXPECT_EQ(device.frames[0], c.wire);
    EXPECT_EQ(form.memo, (std::vector<std::string>{"Clearing log data...", "Clearing log data...",
                                                   "Log data cleared successfully"}));
    EXPECT_EQ(form.receiveBar.MaxValue(), 100);
    EXPECT_EQ(form.receiveBar.Progress(), 100);
    EXPECT_EQ(connection.deviceInfo.pointsLogged, 0u);
    ASSERT_TRUE(shown.info.has_value()) << c.button;  // the emptied log is shown
    EXPECT_EQ(shown.info->pointsLogged, 0u);
    EXPECT_EQ(result.outcome, Outcome::Done);
    ASSERT_FALSE(clock.sleeps.empty());
    EXPECT_EQ(clock.sleeps.back(), 1000u);
  }
  EXPECT_EQ(form.questions, (std::vector<std::string>{"Clear all logged data?", "Clear all logged data?"}));
}

TEST_F(LogClearTest, AnotherModesCodeIsNotCompletion) {
  doneCode = 0x84;  // quick clear's code during "Clear Data"
  form.answers.push_back(true);
  form.receiveBar.SetProgress(50);
  const ClearResult result = form.Present(clear.ClearLog(ClearMode::Full));
  EXPECT_EQ(form.memo.back(), "Time out, Failed to clear data");
  EXPECT_EQ(form.receiveBar.Progress(), 0);
  EXPECT_EQ(connection.deviceInfo.pointsLogged, 1234u);
  EXPECT_EQ(result.outcome, Outcome::NoAnswer);
  EXPECT_EQ(result.detail, "completion");
  // 98 waits, each followed by a pump.
  EXPECT_GE(pump.count, 98);
}

// Interrupted while the device erases (Ctrl-C, the window closing): the
// device took the command, so its log may be gone already. The run says the
// state is unknown instead of that the clear failed.
TEST_F(LogClearTest, AnInterruptAfterTheAcknowledgementLeavesTheStateUnknown) {
  form.answers.push_back(true);
  // The first pump comes before the question; the next ones in the waits
  // for completion, after the acknowledgement.
  int pumps = 0;
  pump.onPump = [&] {
    if (++pumps > 1) channel.abortRequested = true;
  };
  const ClearResult result = form.Present(clear.ClearLog(ClearMode::Full));
  EXPECT_EQ(std::count(form.memo.begin(), form.memo.end(), "Timeout:No ack!"), 0);
  EXPECT_EQ(result.outcome, Outcome::Cancelled);
  EXPECT_EQ(result.detail, "the device's state is unknown");
  EXPECT_EQ(form.memo.back(), kClearInterruptedText);
  EXPECT_EQ(std::count(form.memo.begin(), form.memo.end(), "Time out, Failed to clear data"), 0);
  EXPECT_EQ(connection.deviceInfo.pointsLogged, 1234u);
}

TEST_F(LogClearTest, NoAnswerNoAckAndNoPort) {
  form.answers.push_back(false);
  form.receiveBar.SetProgress(40);
  EXPECT_EQ(form.Present(clear.ClearLog(ClearMode::Full)).outcome, Outcome::Cancelled);
  EXPECT_TRUE(backend.written.empty());
  EXPECT_EQ(form.receiveBar.Progress(), 0);
  EXPECT_EQ(form.receiveBar.MaxValue(), 100);

  ack = false;
  form.answers.push_back(true);
  const ClearResult unacknowledged = form.Present(clear.ClearLog(ClearMode::Quick));
  EXPECT_EQ(form.memo.back(), "Timeout:No ack!");
  EXPECT_EQ(connection.deviceInfo.pointsLogged, 1234u);
  EXPECT_EQ(unacknowledged.outcome, Outcome::NoAnswer);
  EXPECT_EQ(unacknowledged.detail, "acknowledgement");

  channel.openPort = nullptr;
  EXPECT_EQ(form.Present(clear.ClearLog(ClearMode::Full)).outcome, Outcome::NoPort);
  EXPECT_EQ(form.boxes, std::vector<std::string>{"COM port access error"});
  EXPECT_EQ(form.questions.size(), 2u);
  EXPECT_EQ(form.receiveBar.Progress(), 0);
}

TEST_F(LogClearTest, OneStepClearAsksThenReportsOnTheAcknowledgementAlone) {
  // Not answered Yes: nothing is sent.
  EXPECT_EQ(form.Present(clear.ClearLog(ClearMode::OneStep)).outcome, Outcome::Cancelled);
  EXPECT_EQ(form.questions, std::vector<std::string>{"Clear all logged data?"});
  EXPECT_TRUE(device.frames.empty());
  EXPECT_TRUE(form.memo.empty());

  form.defaultAnswer = true;
  EXPECT_EQ(form.Present(clear.ClearLog(ClearMode::OneStep)).outcome, Outcome::Done);
  ASSERT_EQ(device.frames.size(), 1u);
  EXPECT_EQ(device.frames[0], (Bytes{0xA0, 0xA2, 0x01, 0x00, 0x0B, 0x0B, 0x00, 0xB0, 0xB3}));
  EXPECT_EQ(form.memo, std::vector<std::string>{"Log Data Cleared OK"});
  EXPECT_EQ(connection.deviceInfo.pointsLogged, 1234u);
  EXPECT_EQ(form.questions.size(), 2u);

  // Unacknowledged: the line is settled afterwards, so that a late
  // acknowledgement is not taken by the next operation.
  ack = false;
  form.Present(clear.ClearLog(ClearMode::OneStep));
  EXPECT_EQ(form.memo.back(), "Timeout:No ack!");
  ASSERT_EQ(device.payloads.size(), 3u);
  EXPECT_TRUE(IsVersionQuery(device.payloads[2]));

  channel.openPort = nullptr;
  form.Present(clear.ClearLog(ClearMode::OneStep));
  EXPECT_EQ(form.boxes, std::vector<std::string>{"Com Port Error!"});
  EXPECT_EQ(device.frames.size(), 3u);
}

bool HasRun(const std::vector<std::string>& lines, const std::vector<std::string>& run) {
  return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
}

// Every way of clearing sends its own request once, shows its lines, and
// leaves the device's log empty: a download afterwards finds nothing.
TEST(InProcessTransfer, EveryClearEmptiesTheLog) {
  struct Case {
    ClearMode mode;
    std::string request;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {ClearMode::Full, "A0 A2 02 00 05 0B 10 00 B0 B3",
       {"Clearing log data...", "Clearing log data...", "Log data cleared successfully"}},
      {ClearMode::Quick, "A0 A2 02 00 05 04 09 00 B0 B3",
       {"Clearing log data...", "Clearing log data...", "Log data cleared successfully"}},
      {ClearMode::OneStep, "A0 A2 01 00 0B 0B 00 B0 B3", {"Log Data Cleared OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    ScratchDir dir;
    InProcessStack k({"--points", "50", "--erase-ms", "1500"});
    ASSERT_NO_FATAL_FAILURE(k.Connect());
    k.form.defaultAnswer = true;
    k.form.Present(k.clear.ClearLog(c.mode));
    EXPECT_EQ(CountOf(k.sim.trace, c.request), 1u);
    EXPECT_TRUE(HasRun(k.form.memo, c.lines)) << ::testing::PrintToString(k.form.memo);
    EXPECT_TRUE(k.sim.device().state.log.empty());

    k.connection.Disconnect();
    k.form.memo.clear();
    k.form.Present(k.connection.Connect({3, 7, OperationMode::DataLink}));
    ASSERT_EQ(k.connection.connected, 1);
    EXPECT_TRUE(std::any_of(k.form.memo.begin(), k.form.memo.end(),
                            [](const std::string& l) { return l.rfind("Log points:0,", 0) == 0; }))
        << ::testing::PrintToString(k.form.memo);
    k.logFile = dir / "x.sbp";
    k.form.Present(k.download.DownloadLog(DownloadRequest{k.logFile}));
    EXPECT_EQ(CountOf(k.form.boxes, "No log data!"), 1u) << ::testing::PrintToString(k.form.boxes);
  }
}

// Both clear modes end at 100 of 100 with pointsLogged 0 once the device
// reports the erase finished.
TEST(InProcessTransfer, ClearGaugeEndsFullWithNoPointsLeft) {
  struct Case {
    ClearMode mode;
    std::vector<std::string> sim;
    int gauge;
    Outcome outcome;
  };
  const Case cases[] = {
      {ClearMode::Full, {"--erase-ms", "1200"}, 100, Outcome::Done},
      {ClearMode::Quick, {"--erase-ms", "300"}, 100, Outcome::Done},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--points", "50"};
    args.insert(args.end(), c.sim.begin(), c.sim.end());
    InProcessStack k(args);
    ASSERT_NE(k.OpenPort(), nullptr);
    k.connection.deviceInfo.pointsLogged = 50;
    k.form.answers.push_back(true);
    EXPECT_EQ(k.form.Present(k.clear.ClearLog(c.mode)).outcome, c.outcome);
    EXPECT_EQ(k.form.receiveBar.MaxValue(), 100);
    EXPECT_EQ(k.form.receiveBar.Progress(), c.gauge);
    EXPECT_EQ(k.connection.deviceInfo.pointsLogged, 0u);
    k.ClosePort();
  }
}

}  // namespace
}  // namespace kelvo::test
