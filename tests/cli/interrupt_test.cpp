// SIGINT and SIGTERM in `kelvo`: a real signal, caught by the program's
// handler, ends the wait in progress on the channel; without one the wait
// runs its whole budget.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>

#include "cli/terminal_feedback.h"
#include "cli/interrupt.h"
#include "fake_platform.h"
#include "protocol/codes.h"
#include "recorded_feedback.h"
#include "protocol/packet_link.h"

namespace kelvo::cli {
namespace {

// A silent device; the signal arrives while the port is read for the n-th time.
class SignalDuringRead : public test::ScriptedBackend {
 public:
  size_t Read(uint8_t* buffer, size_t count) override {
    if (++readsSeen == signalAtRead && signal != 0) raise(signal);
    return ScriptedBackend::Read(buffer, count);
  }
  int signal = 0;
  int signalAtRead = 0;
  int readsSeen = 0;
};

struct InterruptTest : ::testing::Test {
  void SetUp() override {
    ClearInterrupt();
    InstallInterruptHandlers();
  }
  void TearDown() override {
    ClearInterrupt();
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
  }
};

TEST_F(InterruptTest, ASignalEndsTheWaitInProgress) {
  for (const int sig : {0, SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    ClearInterrupt();
    InstallInterruptHandlers();
    SignalDuringRead backend;
    backend.signal = sig;
    backend.signalAtRead = 50;
    test::ManualClock clock;  // 100 us a reading: about 10 reads a poll cycle
    InterruptWatch watch(clock);
    RecordedFeedback form;
    SerialChannel channel(backend, watch, watch, form);
    watch.Watch(&channel);
    PacketLink link(channel, form);
    channel.openPort = channel.OpenSerialPort("COM3", "460800,N,8,1", channel.port, kRingSize, kReadBufferSize);
    ASSERT_NE(channel.openPort, nullptr);

    EXPECT_EQ(link.WaitForReply(channel.openPort, RSP_ACK, 1000), 1);
    EXPECT_EQ(InterruptSignal(), sig);
    EXPECT_EQ(channel.abortRequested, sig != 0);
    if (sig == 0) {
      EXPECT_GT(backend.readsSeen, 5000);  // 1000 cycles of about 1 ms
    } else {
      EXPECT_LT(backend.readsSeen, 50 + 25);  // the cycle in progress, then no more
      // A second signal has its default effect: the handler in place is the
      // default one (putting the default back returns what was there).
      EXPECT_EQ(signal(sig, SIG_DFL), SIG_DFL);
    }
  }
}

// After a signal no question starts anything new, --yes or not.
TEST_F(InterruptTest, QuestionsAreAnsweredNoOnceInterrupted) {
  FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  TerminalFeedback form(sink, stdin);
  form.assumeYes = true;
  EXPECT_TRUE(form.Ask("out.sbp exists!\r\nOverwrite?"));
  raise(SIGINT);
  EXPECT_FALSE(form.Ask("out.sbp exists!\r\nOverwrite?"));
  std::fclose(sink);
}

}  // namespace
}  // namespace kelvo::cli
