// The boot loader: after a reboot (or from the start with --bootloader) the
// device answers the wake-up bytes 'a' and '1' with 'C', repeats 'C' until a
// transfer starts, and receives one file by YMODEM (CRC-16) into
// --firmware-out, checking block numbers, complements and CRCs.
//
// Faults (--fault KIND[:WHICH]):
//   boot-nak     NAK the WHICH-th data block that arrives intact
//   boot-silent  never answer anything
//   boot-stray   answer a wake-up byte with 'C' and then a stray byte
//   c-after-eot  behave as a standard YMODEM receiver at the end of a file:
//                after acknowledging the EOT ask for the next file with 'C'
//                (100 ms later, or at once ahead of the answer when a block
//                comes sooner), and take the end block as the end of the
//                session: a block sent again after it gets no answer
//
// As a real receiver does, a transfer under way ends when the sender cancels
// it (CAN) or goes quiet for --boot-timeout-ms; the boot loader then forgets
// the partial image and asks for a new transfer with 'C' again.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "sim/sim_device.h"

namespace kelvo::sim {
namespace {

const SimOption kBootloader({"bootloader", "start in the boot loader instead of the firmware", false});
const SimOption kFirmwareOut({"firmware-out", "the boot loader writes the received image to FILE"});
const SimOption kBootCms({"boot-c-ms",
                          "the boot loader repeats 'C' every this many ms until a transfer starts "
                          "(default 1000)"});
const SimOption kBootTimeout({"boot-timeout-ms",
                              "a transfer under way that hears nothing for this many ms is dropped "
                              "and the boot loader asks with 'C' again (default 3000)"});

constexpr uint8_t SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18;

uint16_t Crc16(const uint8_t* data, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

class BootLoader : public std::enable_shared_from_this<BootLoader> {
 public:
  explicit BootLoader(SimDevice& d) : dev_(d) {
    pace_ = d.options.Has("pace");
    cEveryMs_ = static_cast<int>(d.options.Int("boot-c-ms", 1000));
    silent_ = d.faults.Any("boot-silent");
    cAfterEot_ = d.faults.Any("c-after-eot");
    timeoutMs_ = static_cast<int>(d.options.Int("boot-timeout-ms", 3000));
    dev_.Trace("# boot loader");
  }

  void Receive(const uint8_t* bytes, size_t n) {
    if (silent_) return;
    NoteArrival(n);
    lastHeard_ = dev_.Now();
    if (purging_) {
      // Drop the rest of a broken block until the line has been quiet.
      lastNoise_ = dev_.Now();
      return;
    }
    in_.insert(in_.end(), bytes, bytes + n);
    size_t pos = 0;
    while (pos < in_.size()) {
      const uint8_t first = in_[pos];
      if (first == SOH || first == STX) {
        if (in_.size() - pos < 3) break;
        if (static_cast<uint8_t>(~in_[pos + 1]) != in_[pos + 2]) {
          if (phase_ == Phase::Waiting) {
            ++pos;  // line noise before a transfer (a packet for the firmware, say)
            continue;
          }
          dev_.Trace("# boot: bad block number");
          Purge();
          return;
        }
        const size_t length = first == STX ? 1024 : 128;
        if (in_.size() - pos < length + 5) break;  // the rest of the block is on its way
        Block(in_.data() + pos, length);
        pos += length + 5;
        continue;
      }
      ++pos;
      if (first == CAN && phase_ != Phase::Waiting) {
        dev_.Trace("# boot: cancelled by the sender");
        BackToWaiting();
        pos = in_.size();  // the rest of the cancelled transfer
        break;
      } else if (first == EOT) {
        Eot();
      } else if ((first == 'a' || first == '1') && phase_ == Phase::Waiting) {
        WakeUp();
      }
    }
    in_.erase(in_.begin(), in_.begin() + static_cast<long>(pos));
  }

 private:
  enum class Phase { Waiting, Data, AfterEot, Closing };

  // With --pace a reply can go out only once the bytes it answers have
  // crossed the line at the port's rate.
  void NoteArrival(size_t n) {
    const auto now = dev_.Now();
    if (arrived_ < now) arrived_ = now;
    const long baud = dev_.LineBaud();
    if (pace_ && baud > 0)
      arrived_ += std::chrono::nanoseconds(static_cast<long long>(n * 10 * 1e9 / baud));
  }

  void Send(Bytes bytes) {
    const auto now = dev_.Now();
    if (!pace_ || arrived_ <= now) {
      dev_.SendRaw(bytes);
      return;
    }
    const double ms = std::chrono::duration<double, std::milli>(arrived_ - now).count();
    dev_.After(static_cast<int>(std::ceil(ms)), [weak = weak_from_this(), bytes] {
      if (auto self = weak.lock()) self->dev_.SendRaw(bytes);
    });
  }

  // Forgets what came, waits for 30 ms of silence, then asks for the block again.
  void Purge() {
    in_.clear();
    purging_ = true;
    lastNoise_ = dev_.Now();
    WaitForQuiet();
  }

  void WaitForQuiet() {
    dev_.After(10, [weak = weak_from_this()] {
      auto self = weak.lock();
      if (!self) return;
      if (self->dev_.Now() - self->lastNoise_ < std::chrono::milliseconds(30)) {
        self->WaitForQuiet();
        return;
      }
      self->purging_ = false;
      self->dev_.SendRaw({NAK});
    });
  }

  void WakeUp() {
    Bytes answer = {'C'};
    if (dev_.faults.Check("boot-stray", 0)) answer.push_back('x');
    Send(answer);
    // Keep asking for a transfer until one starts.
    const int epoch = ++epoch_;
    ScheduleC(epoch);
  }

  void ScheduleC(int epoch) {
    if (cEveryMs_ <= 0) return;
    dev_.After(cEveryMs_, [weak = weak_from_this(), epoch] {
      auto self = weak.lock();
      if (!self || epoch != self->epoch_ || self->phase_ != Phase::Waiting) return;
      self->dev_.SendRaw({'C'});
      self->ScheduleC(epoch);
    });
  }

  void Block(const uint8_t* b, size_t length) {
    const uint8_t number = b[1];
    const uint8_t* data = b + 3;
    const uint16_t crc = static_cast<uint16_t>(b[3 + length] << 8 | b[4 + length]);
    if (static_cast<uint8_t>(~number) != b[2] || crc != Crc16(data, length)) {
      dev_.Trace("# boot: bad block " + std::to_string(number));
      Purge();
      return;
    }
    switch (phase_) {
      case Phase::Waiting:
        if (number != 0) {
          Send({NAK});
          return;
        }
        if (data[0] == 0) {  // an empty batch
          Send({ACK});
          return;
        }
        StartFile(data);
        Send({ACK});
        return;
      case Phase::Data:
        if (number == (expected_ & 0xFF)) {
          if (dev_.faults.Check("boot-nak", 0)) {
            dev_.Trace("# boot: NAK block " + std::to_string(number));
            Send({NAK});
            return;
          }
          const size_t take = std::min(length, size_ - image_.size());
          image_.insert(image_.end(), data, data + take);
          ++expected_;
          Send({ACK});
        } else if (number == ((expected_ - 1) & 0xFF)) {
          Send({ACK});  // a block sent again after a lost ACK
        } else {
          dev_.Trace("# boot: out of sequence block " + std::to_string(number));
          Send({NAK});
        }
        return;
      case Phase::AfterEot: {
        // The 'C' asking for the next file goes out before any answer.
        Bytes answer;
        if (pendingC_) {
          pendingC_ = false;
          answer.push_back('C');
        }
        if (number == 0) {
          phase_ = Phase::Closing;
          answer.push_back(ACK);
        } else {
          answer.push_back(NAK);
        }
        Send(answer);
        return;
      }
      case Phase::Closing:
        if (cAfterEot_) {
          dev_.Trace("# boot: block after the end of the session");
          return;
        }
        Send({ACK});
        return;
    }
  }

  // A transfer that will not be finished: forget it and ask for a new one.
  void BackToWaiting() {
    phase_ = Phase::Waiting;
    image_.clear();
    expected_ = 1;
    pendingC_ = false;
    dev_.SendRaw({'C'});
    ScheduleC(++epoch_);
  }

  // Checks now and then that the sender of the transfer under way is still
  // there; a sender that has gone quiet (killed, unplugged) is given up.
  void WatchSender(int transfer) {
    if (timeoutMs_ <= 0) return;
    dev_.After(200, [weak = weak_from_this(), transfer] {
      auto self = weak.lock();
      if (!self || self->transfer_ != transfer || self->phase_ == Phase::Waiting) return;
      if (self->dev_.Now() - self->lastHeard_ >= std::chrono::milliseconds(self->timeoutMs_)) {
        self->dev_.Trace("# boot: transfer timed out");
        self->in_.clear();
        self->BackToWaiting();
        return;
      }
      self->WatchSender(transfer);
    });
  }

  void StartFile(const uint8_t* data) {
    std::string name(reinterpret_cast<const char*>(data));
    const char* sizeText = reinterpret_cast<const char*>(data) + name.size() + 1;
    size_ = static_cast<size_t>(std::strtoull(sizeText, nullptr, 10));
    image_.clear();
    expected_ = 1;
    phase_ = Phase::Data;
    ++epoch_;  // no more 'C'
    WatchSender(++transfer_);
    dev_.Trace("# boot: file " + name + " " + std::to_string(size_) + " at " +
               std::to_string(dev_.LineBaud()) + " bps");
  }

  void Eot() {
    switch (phase_) {
      case Phase::Data:
        WriteImage();
        phase_ = Phase::AfterEot;
        Send({ACK});
        if (cAfterEot_) AskForNextFile();
        return;
      case Phase::AfterEot:
        Send({ACK});
        return;
      case Phase::Closing:
        dev_.Trace("# boot: programmed " + std::to_string(image_.size()) + " bytes");
        phase_ = Phase::Waiting;
        Send({ACK});
        return;
      case Phase::Waiting:
        return;
    }
  }

  void AskForNextFile() {
    pendingC_ = true;
    dev_.After(100, [weak = weak_from_this()] {
      auto self = weak.lock();
      if (!self || !self->pendingC_) return;
      self->pendingC_ = false;
      self->Send({'C'});
    });
  }

  void WriteImage() {
    const std::string path = dev_.options.Text("firmware-out");
    if (path.empty()) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image_.data()), static_cast<std::streamsize>(image_.size()));
  }

  SimDevice& dev_;
  bool pace_ = false;
  bool silent_ = false;
  bool cAfterEot_ = false;
  bool pendingC_ = false;
  int cEveryMs_ = 1000;
  int epoch_ = 0;
  int transfer_ = 0;
  int timeoutMs_ = 3000;
  SimDevice::Clock::time_point lastHeard_{};
  Phase phase_ = Phase::Waiting;
  Bytes in_;
  Bytes image_;
  size_t size_ = 0;
  uint32_t expected_ = 1;
  SimDevice::Clock::time_point arrived_{};
  bool purging_ = false;
  SimDevice::Clock::time_point lastNoise_{};
};

const SimModule kModule([](SimDevice& d) {
  if (d.options.Has("bootloader")) d.state.bootloader = true;
  d.OnStart([](SimDevice& dev) {
    if (!dev.state.bootloader) return;
    auto loader = std::make_shared<BootLoader>(dev);
    dev.SetRawReceiver([loader](SimDevice&, const uint8_t* bytes, size_t n) { loader->Receive(bytes, n); });
  });
});

}  // namespace
}  // namespace kelvo::sim
