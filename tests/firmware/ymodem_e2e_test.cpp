// The sender against a YMODEM receiver written elsewhere: `rb --ymodem` from
// lrzsz on the slave side of a pty pair, the sender on the master side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "firmware/ymodem.h"
#include "recorded_feedback.h"
#include "protocol/serial_channel.h"
#include "platform/system_clock.h"
#include "sim_harness.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// The master side of a pty as the serial port: reads wait at most 1 ms.
// What is written goes out when the sender next reads, in one piece, as a
// serial port's transmit buffer sends bytes written one after the other
// back to back: the sender writes a block and then its two check bytes, and
// a pty would pass on each write the moment it is made, so that the sender
// being kept from a processor between them (a loaded machine) would show
// to rb as a pause inside the block, longer than the tenth of a second it
// waits for each byte of one.
class PtyMasterBackend : public SerialBackend {
 public:
  explicit PtyMasterBackend(int fd) : fd_(fd) {}
  bool Open(const std::string&) override { return true; }
  void Close() override { SendPending(); }
  CommTimeouts GetTimeouts() override { return timeouts_; }
  void SetTimeouts(const CommTimeouts& t) override { timeouts_ = t; }
  void SetLineSettings(const std::string&) override {}
  size_t Read(uint8_t* buffer, size_t count) override {
    SendPending();
    struct pollfd p {fd_, POLLIN, 0};
    if (poll(&p, 1, 1) <= 0 || (p.revents & POLLIN) == 0) return 0;
    const ssize_t n = ::read(fd_, buffer, count);
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  size_t Write(const uint8_t* bytes, size_t count) override {
    pending_.insert(pending_.end(), bytes, bytes + count);
    return count;
  }
  void PurgeReceiveAbort() override {}

 private:
  void SendPending() {
    size_t done = 0;
    while (done < pending_.size()) {
      const ssize_t w = ::write(fd_, pending_.data() + done, pending_.size() - done);
      if (w > 0) {
        done += static_cast<size_t>(w);
      } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        break;
      } else {
        struct pollfd p {fd_, POLLOUT, 0};
        poll(&p, 1, 10);
      }
    }
    pending_.clear();
  }

  int fd_;
  CommTimeouts timeouts_;
  std::vector<uint8_t> pending_;
};

// Real time while the receiver runs; ten times faster once it has ended,
// so that the sender's waits for a receiver that is gone pass quickly.
class FastOnceEndedClock : public Clock {
 public:
  static constexpr int64_t kScale = 10;
  explicit FastOnceEndedClock(pid_t receiver) : receiver_(receiver) {}
  int64_t Frequency() override { return 1000000000; }
  int64_t Counter() override {
    const int64_t now = RealNs();
    if (!ended_ && Ended()) {
      ended_ = true;
      endedAt_ = now;
    }
    return ended_ ? endedAt_ + (now - endedAt_) * kScale : now;
  }
  void Sleep(uint32_t ms) override {
    Counter();
    std::this_thread::sleep_for(std::chrono::microseconds(ended_ ? ms * 1000 / kScale : ms * 1000));
  }

 private:
  static int64_t RealNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // The receiver has exited (it is left for the test to reap).
  bool Ended() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(receiver_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == receiver_;
  }
  pid_t receiver_;
  bool ended_ = false;
  int64_t endedAt_ = 0;
};

bool HaveRb() { return access("/usr/bin/rb", X_OK) == 0; }

TEST(RbInterop, ImageArrivesByteForByte) {
  if (!HaveRb()) GTEST_SKIP() << "rb (lrzsz) is not installed";
  const std::string dir = test::MakeTempDir("kelvo-rb");
  int master = -1, slave = -1;
  struct termios raw {};
  cfmakeraw(&raw);
  ASSERT_EQ(openpty(&master, &slave, nullptr, &raw, nullptr), 0);

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    dup2(slave, 0);
    dup2(slave, 1);
    const int log = open("rb.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) dup2(log, 2);
    close(master);
    execl("/usr/bin/rb", "rb", "--ymodem", "--binary", "--overwrite", "-vv", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);

  RecordedFeedback form;
  FastOnceEndedClock clock(pid);
  NoMessagePump pump;
  PtyMasterBackend backend(master);
  SerialChannel channel{backend, clock, pump, form};
  channel.openPort = channel.OpenSerialPort("COM1", "460800,N,8,1", channel.port, kRingSize, kReadBufferSize);
  ASSERT_NE(channel.openPort, nullptr);
  YmodemSender sender(channel, form);

  // The receiver asks with 'C' first; the data phase starts once it has.
  int first = kNoByte;
  for (int i = 0; i < 20 && first != 'C'; ++i) first = sender.ReceiveByteTimed(5000);
  ASSERT_EQ(first, 'C');

  // 1025 x 67 bytes: STX blocks, then a padded SOH tail.
  std::string image(68675, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 31 + i / 7) & 0xFF);
  const uint8_t result = sender.YmodemSend(reinterpret_cast<const uint8_t*>(image.data()),
                                           "kelvo.bin", static_cast<uint32_t>(image.size()));

  int status = -1;
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (i == 99) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  close(master);
  const std::string log = test::ReadFileBytes(dir + "/rb.log");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
  const std::string received = test::ReadFileBytes(dir + "/kelvo.bin");
  EXPECT_EQ(received.size(), image.size()) << log;
  EXPECT_TRUE(received == image) << log;
  // rb ends the session with the empty block 0, as standard YMODEM does; the
  // boot loader's closing EOT after it goes unanswered, so the sender ends
  // with its failure count.
  EXPECT_EQ(result, 10) << log;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace kelvo
