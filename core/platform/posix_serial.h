// The serial port on POSIX termios: raw 8N1, no flow control, reads and
// writes timed with poll() to honour the five timeouts. A port that goes away
// while open (USB unplug, hang-up) reads as silent: reads wait out their
// timeout and deliver 0 bytes, writes deliver nothing, and Lost() tells.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <termios.h>

#include "platform/platform.h"

namespace kelvo {

class PosixSerialBackend : public SerialBackend {
 public:
  // Maps a port name to the device path to open (the COM map's resolver,
  // ComMapResolver, or a test's own); a path starting with / is opened as
  // it is given.
  using Resolver = std::function<std::optional<std::string>(const std::string&)>;

  explicit PosixSerialBackend(Resolver resolver);
  ~PosixSerialBackend() override;

  bool Open(const std::string& portName) override;
  void Close() override;
  CommTimeouts GetTimeouts() override { return timeouts_; }
  void SetTimeouts(const CommTimeouts& timeouts) override { timeouts_ = timeouts; }
  void SetLineSettings(const std::string& mode) override;
  size_t Read(uint8_t* buffer, size_t count) override;
  size_t Write(const uint8_t* bytes, size_t count) override;
  void PurgeReceiveAbort() override {}
  // ppoll on the port; a closed or lost port sleeps the whole time.
  bool WaitReadable(uint32_t timeoutMs) override;
  // The cause of the last failed Open (or of a rate SetLineSettings could not
  // set) in words; empty when none.
  std::string OpenFailure() const override;
  int OpenErrno() const override { return openErrno_; }
  OpenStep FailedStep() const override { return failedStep_; }

  bool IsOpen() const { return fd_ >= 0; }
  // True once the device has hung up or failed while open.
  bool Lost() const override { return lost_; }
  const std::string& DevicePath() const { return path_; }

  // The termios speed constant for a rate in bits per second, or 0.
  static speed_t SpeedFor(long bitsPerSecond);

 private:
  void MarkLost();
  bool Fail(OpenStep step, int error);

  Resolver resolver_;
  int fd_ = -1;
  bool lost_ = false;
  std::string path_;
  CommTimeouts timeouts_{};
  struct termios saved_ {};
  bool haveSaved_ = false;
  OpenStep failedStep_ = OpenStep::None;
  int openErrno_ = 0;
};

}  // namespace kelvo
