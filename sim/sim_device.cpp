#include "sim/sim_device.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

namespace kelvo::sim {
namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

std::vector<std::function<void(SimDevice&)>>& Modules() {
  static std::vector<std::function<void(SimDevice&)>> modules;
  return modules;
}

std::string Hex(const Bytes& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : bytes) {
    if (!s.empty()) s += ' ';
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

const SimOption kTrace({"trace", "write every received packet (hex) to FILE, one a line"});
const SimOption kPace({"pace", "send at the line rate of the baud the port is set to", false});
const SimOption kFault({"fault",
                        "inject a fault: KIND[@CMD][:WHICH[:ARG[:ARG2]]], KIND one of drop, badsum, "
                        "badlen, noise, delay, hangup, hangup-mid, silent, echo-mismatch, "
                        "flip, jitter, lose, c-after-eot (the boot loader sends 'C' right after "
                        "acknowledging the EOT); "
                        "e.g. drop@04:2 (drop the 2nd reply to 0x04), delay:1:3000 (the device "
                        "is busy 3 s before its 1st reply), lose@1D:3 (the 3rd CMD_TRK_WRITE "
                        "never arrives; ARG the chance in percent), flip@04::5 (one bit of 5% of the replies to 0x04 "
                        "flipped), jitter@04::10:900 (10% of them 1 to 900 ms late)",
                        true, true});
const SimOption kFaultSeed({"fault-seed", "seed of the flip, jitter and lose faults (default 1)"});

}  // namespace

SimModule::SimModule(std::function<void(SimDevice&)> install) {
  Modules().push_back(std::move(install));
}

void InstallModules(SimDevice& device) {
  for (auto& m : Modules()) m(device);
}

SimDevice::SimDevice(const Options& opts) : options(opts) {
  pace_ = options.Has("pace");
  faultRng_ = static_cast<uint64_t>(options.Int("fault-seed", 1));
  for (const std::string& f : options.All("fault")) {
    if (auto fault = ParseFault(f)) faults.Add(*fault);
  }
  if (options.Has("trace")) {
    trace_ = std::fopen(options.Text("trace").c_str(), "w");
  }
}

Bytes SimDevice::Frame(uint8_t code, const Bytes& data) {
  const size_t n = data.size() + 1;
  unsigned sum = code;
  for (uint8_t b : data) sum += b;
  sum &= 0x7FFF;
  // Header, length, code and data (n bytes), checksum, tail: n + 8 bytes.
  Bytes f(n + 8);
  f[0] = 0xA0;
  f[1] = 0xA2;
  f[2] = static_cast<uint8_t>(n & 0xFF);
  f[3] = static_cast<uint8_t>(n >> 8);
  f[4] = code;
  std::copy(data.begin(), data.end(), f.begin() + 5);
  f[n + 4] = static_cast<uint8_t>(sum & 0xFF);
  f[n + 5] = static_cast<uint8_t>(sum >> 8);
  f[n + 6] = 0xB0;
  f[n + 7] = 0xB3;
  return f;
}

void SimDevice::Trace(const std::string& line) {
  if (trace_ == nullptr) return;
  std::fprintf(trace_, "%s\n", line.c_str());
  std::fflush(trace_);
}

uint32_t SimDevice::FaultRandom() {
  faultRng_ = faultRng_ * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<uint32_t>(faultRng_ >> 33);
}

bool SimDevice::FaultChance(long long percent) {
  if (percent <= 0 || percent >= 100) return true;
  return FaultRandom() % 100 < static_cast<uint32_t>(percent);
}

void SimDevice::Reply(uint8_t code, const Bytes& data) {
  Bytes frame = Frame(code, data);
  const auto hits = faults.ForReply(currentKey);
  long long delayMs = 0;
  bool hangupMid = false;
  int flips = 0;
  for (const Fault* f : hits) {
    if (f->kind == "drop" || f->kind == "silent") {
      Trace("# dropped reply " + Hex({code}));
      return;
    }
    if (f->kind == "hangup") {
      HangUp();
      return;
    }
    if (f->kind == "badsum") frame[frame.size() - 4] ^= 0x01;
    if (f->kind == "badlen" && !data.empty()) {
      Bytes shorter(data.begin(), data.end() - 1);
      frame = Frame(code, shorter);
    }
    if (f->kind == "noise") {
      Bytes noise = {0xA0, 0x55};
      const long long count = f->arg > 0 ? f->arg : 16;
      for (long long i = 0; i < count; ++i) {
        noiseSeed_ = noiseSeed_ * 1103515245u + 12345u;
        uint8_t b = static_cast<uint8_t>(noiseSeed_ >> 16);
        if (b == 0xA0 || b == 0xB0) b = 0x5A;
        noise.push_back(b);
      }
      frame.insert(frame.begin(), noise.begin(), noise.end());
    }
    if (f->kind == "delay") delayMs += f->arg;
    if (f->kind == "jitter" && FaultChance(f->arg)) {
      const long long longest = f->arg2 > 0 ? f->arg2 : 1000;
      delayMs += 1 + static_cast<long long>(FaultRandom() % static_cast<uint64_t>(longest));
    }
    if (f->kind == "flip" && FaultChance(f->arg)) ++flips;
    if (f->kind == "hangup-mid") hangupMid = true;
  }
  for (int i = 0; i < flips; ++i) {
    const size_t at = FaultRandom() % frame.size();
    const int bit = static_cast<int>(FaultRandom() % 8);
    frame[at] = static_cast<uint8_t>(frame[at] ^ (1u << bit));
    Trace("# flipped bit " + std::to_string(bit) + " of byte " + std::to_string(at) + " of reply " +
          Hex({code}));
  }
  if (hangupMid) frame.resize(frame.size() / 2);
  auto send = [this, frame, hangupMid] {
    Enqueue(frame);
    if (hangupMid) WhenDrained([this] { HangUp(); });
  };
  if (delayMs > 0) {
    // Busy until the reply goes out: commands that come in meanwhile wait.
    Trace("# reply " + Hex({code}) + " " + std::to_string(delayMs) + " ms late");
    ++busy_;
    After(static_cast<int>(delayMs), [this, send] {
      send();
      if (--busy_ == 0) ParseInput();
    });
  } else {
    send();
  }
}

void SimDevice::Ack() { Reply(0x02); }

void SimDevice::SendRaw(const Bytes& bytes) { Enqueue(bytes); }

void SimDevice::Enqueue(const Bytes& bytes) {
  if (gone_) return;
  out_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void SimDevice::After(int ms, std::function<void()> action) {
  timers_.emplace(Clock::now() + std::chrono::milliseconds(ms), std::move(action));
}

void SimDevice::WhenDrained(std::function<void()> action) {
  if (outPos_ >= out_.size()) {
    action();
  } else {
    drainActions_.push_back(std::move(action));
  }
}

void SimDevice::HangUp() {
  Trace("# hang-up");
  port_.Unlink();
  port_.Close();
  gone_ = true;
  out_.clear();
  outPos_ = 0;
  Quit(0);
}

void SimDevice::Disappear(int ms) {
  Trace("# gone for " + std::to_string(ms) + " ms");
  port_.Unlink();
  port_.Close();
  gone_ = true;
  out_.clear();
  outPos_ = 0;
  in_.clear();
  drainActions_.clear();
  After(ms, [this] {
    if (!OpenPort()) {
      Quit(1);
      return;
    }
    gone_ = false;
    Start();
  });
}

void SimDevice::Quit(int code) {
  exitCode_ = code;
  quit_ = true;
}

void SimDevice::Start() {
  raw_ = nullptr;
  for (auto& hook : startHooks_) hook(*this);
}

bool SimDevice::OpenPort() {
  if (!port_.Create()) return false;
  if (!port_.Link(linkPath_)) return false;
  std::printf("%s %s\n", linkPath_.c_str(), port_.SlavePath().c_str());
  std::fflush(stdout);
  return true;
}

double SimDevice::BytesPerSecond() const {
  const long baud = port_.Baud();
  return baud > 0 ? baud / 10.0 : 960.0;
}

void SimDevice::Feed(const uint8_t* bytes, size_t n) {
  if (raw_) {
    raw_(*this, bytes, n);
    return;
  }
  in_.insert(in_.end(), bytes, bytes + n);
  ParseInput();
}

void SimDevice::ParseInput() {
  size_t pos = 0;
  while (busy_ == 0) {
    // Hunt for a frame start.
    while (pos + 1 < in_.size() && !(in_[pos] == 0xA0 && in_[pos + 1] == 0xA2)) ++pos;
    if (pos + 4 > in_.size()) break;
    const size_t len = in_[pos + 2] | (in_[pos + 3] << 8);
    if (len == 0) {
      pos += 2;
      continue;
    }
    if (pos + len + 8 > in_.size()) break;
    const uint8_t* p = in_.data() + pos + 4;
    unsigned sum = 0;
    for (size_t i = 0; i < len; ++i) sum += p[i];
    sum &= 0x7FFF;
    const bool good = p[len] == (sum & 0xFF) && p[len + 1] == (sum >> 8) && p[len + 2] == 0xB0 &&
                      p[len + 3] == 0xB3;
    if (!good) {
      Trace("# bad frame");
      pos += 2;
      continue;
    }
    Bytes frame(in_.begin() + static_cast<long>(pos), in_.begin() + static_cast<long>(pos + len + 8));
    Bytes payload(p, p + len);
    pos += len + 8;
    Dispatch(payload, frame);
    if (raw_) {
      // The handler switched to raw mode: the rest goes there.
      Bytes rest(in_.begin() + static_cast<long>(pos), in_.end());
      in_.clear();
      if (!rest.empty()) raw_(*this, rest.data(), rest.size());
      return;
    }
  }
  in_.erase(in_.begin(), in_.begin() + static_cast<long>(pos));
}

void SimDevice::Dispatch(const Bytes& payload, const Bytes& frame) {
  Trace(Hex(frame));
  const uint8_t code = payload[0];
  currentKey = code;
  if (code == 0x05 && payload.size() >= 2) currentKey = (0x05 << 8) | payload[1];
  if (const Fault* lose = faults.Check("lose", currentKey); lose != nullptr && FaultChance(lose->arg)) {
    Trace("# lost");
    return;
  }
  if (code == 0x05 && payload.size() >= 2) {
    auto it = configs_.find(payload[1]);
    if (it != configs_.end()) it->second(*this, payload);
    return;
  }
  auto it = commands_.find(code);
  if (it != commands_.end()) it->second(*this, payload);
}

void SimDevice::FlushOutput() {
  while (outPos_ < out_.size() && port_.IsOpen()) {
    size_t chunk = out_.size() - outPos_;
    const auto now = Clock::now();
    if (pace_) {
      if (wireFree_ < now) wireFree_ = now;
      if (wireFree_ > now + std::chrono::milliseconds(1)) return;
      const double rate = BytesPerSecond();
      const size_t slice = static_cast<size_t>(rate / 500.0) + 1;  // 2 ms of line time
      if (chunk > slice) chunk = slice;
    }
    const ssize_t w = write(port_.MasterFd(), out_.data() + outPos_, chunk);
    if (w <= 0) return;  // the pty is full; poll tells when it drains
    outPos_ += static_cast<size_t>(w);
    if (pace_) {
      wireFree_ += std::chrono::nanoseconds(static_cast<long long>(w * 1e9 / BytesPerSecond()));
    }
  }
  if (outPos_ >= out_.size()) {
    out_.clear();
    outPos_ = 0;
    auto actions = std::move(drainActions_);
    drainActions_.clear();
    for (auto& a : actions) a();
  }
}

void SimDevice::RunDueTimers() {
  const auto now = Clock::now();
  while (!timers_.empty() && timers_.begin()->first <= now) {
    auto action = std::move(timers_.begin()->second);
    timers_.erase(timers_.begin());
    action();
  }
}

int SimDevice::Run(const std::string& linkPath) {
  linkPath_ = linkPath;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  if (!OpenPort()) {
    std::fprintf(stderr, "kelvo-sim: cannot create the port at %s\n", linkPath.c_str());
    return 1;
  }
  Start();

  uint8_t buf[4096];
  while (!quit_ && !g_stop) {
    RunDueTimers();
    FlushOutput();
    if (quit_) break;

    auto deadline = Clock::now() + std::chrono::milliseconds(200);
    if (!timers_.empty() && timers_.begin()->first < deadline) deadline = timers_.begin()->first;
    const bool pending = outPos_ < out_.size();
    if (pending && pace_ && wireFree_ > Clock::now() + std::chrono::milliseconds(1) &&
        wireFree_ - std::chrono::milliseconds(1) < deadline)
      deadline = wireFree_ - std::chrono::milliseconds(1);

    if (!port_.IsOpen()) {
      const auto left = deadline - Clock::now();
      if (left > Clock::duration::zero()) {
        struct timespec ts {0, static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left).count())};
        nanosleep(&ts, nullptr);
      }
      continue;
    }
    struct pollfd pfd {port_.MasterFd(), POLLIN, 0};
    if (pending && !(pace_ && wireFree_ > Clock::now() + std::chrono::milliseconds(1)))
      pfd.events |= POLLOUT;
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
    if (left.count() < 0) left = std::chrono::nanoseconds(0);
    struct timespec ts {static_cast<time_t>(left.count() / 1000000000), static_cast<long>(left.count() % 1000000000)};
    const int r = ppoll(&pfd, 1, &ts, nullptr);
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && (pfd.revents & POLLIN)) {
      const ssize_t n = read(port_.MasterFd(), buf, sizeof buf);
      if (n > 0) Feed(buf, static_cast<size_t>(n));
    }
  }
  port_.Unlink();
  port_.Close();
  if (trace_) std::fclose(trace_);
  return exitCode_;
}

}  // namespace kelvo::sim
