/*
 * Simulates a device that answers framed commands over a wire, using timers for whatever happens
 * later. Bytes enter through Receive, ParseInput cuts them into frames and Dispatch calls the
 * handler registered for the code. Handlers answer with Reply, which applies the faults that hit
 * and queues the frame in out_; Service runs due timers and writes the queue. A driver calls
 * Service repeatedly and sleeps by NextWake and WantsToWrite. busy_ holds back parsing while a
 * late reply is pending, raw_ diverts input from the parser, and gone_ makes Enqueue discard
 * output while the port is closed.
 */
#include "sim/sim_device.h"

#include <algorithm>
#include <cstdio>

#include "sim/track_generator.h"

namespace kelvo::sim {
namespace {

// A static inside a function exists from its first use, so a SimModule built during the static
// initialization of another file finds the list ready, whatever order the files are initialized
// in.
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
                        "inject a fault: KIND[@CMD][:WHICH[:ARG[:ARG2]]], KIND one of the fault kinds "
                        "below; e.g. drop@04:2 (drop the 2nd reply to 0x04), delay:1:3000 (the device "
                        "is busy 3 s before its 1st reply), lose@1D:3 (the 3rd CMD_TRK_WRITE "
                        "never arrives; ARG the chance in percent), flip@04::5 (one bit of 5% of the replies to 0x04 "
                        "flipped), jitter@04::10:900 (10% of them 1 to 900 ms late); with --units, UNIT:FAULT for that unit "
                        "alone (2:drop@04:3)",
                        true, true});
const SimOption kPoints({"points", "number of logged points (default 1000)"});
const SimOption kSeed({"seed", "seed of the generated track (default 1)"});
const SimOption kFaultSeed({"fault-seed", "seed of the flip, jitter and lose faults (default 1)"});

}  // namespace

SimModule::SimModule(std::function<void(SimDevice&)> install) {
  Modules().push_back(std::move(install));
}

void InstallModules(SimDevice& device) {
  for (auto& m : Modules()) m(device);
}

void SetUpDevice(SimDevice& device) {
  device.state.log = GenerateTrack(static_cast<uint32_t>(device.options.Int("points", 1000)),
                                   static_cast<uint32_t>(device.options.Int("seed", 1)));
  InstallModules(device);
}

SimDevice::SimDevice(const Options& opts, SimWire& wire, SimTime& time)
    : options(opts), wire_(wire), time_(time) {
  pace_ = options.Has("pace");
  faultRng_ = static_cast<uint64_t>(options.Int("fault-seed", 1));
  for (const std::string& f : options.All("fault")) {
    if (auto fault = ParseFault(f)) faults.Add(*fault);
  }
  if (options.Has("trace")) {
    trace_ = std::fopen(options.Text("trace").c_str(), "w");
  }
}

SimDevice::~SimDevice() {
  if (trace_ != nullptr) std::fclose(trace_);
}

// The length n counts the code as well as the data, and the checksum is the sum of those bytes cut
// to 15 bits, both low byte first. Code 0x02 without data gives A0 A2 01 00 02 02 00 B0 B3.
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
  if (traceSink) traceSink(line);
  if (trace_ == nullptr) return;
  std::fprintf(trace_, "%s\n", line.c_str());
  std::fflush(trace_);
}

// Keeps the top 31 of the 64 bits, because the low bits of a generator modulo a power of two
// repeat after short periods. The same seed and order of draws give the same numbers.
uint32_t SimDevice::FaultRandom() {
  faultRng_ = faultRng_ * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<uint32_t>(faultRng_ >> 33);
}

// Percentages of 0 and below or of 100 and above hold without a draw, leaving the sequence where
// it was. For 5, a draw whose remainder is 0 to 4 counts.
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
    // This is the checksum's low byte, indexed from the end so that noise already put in front
    // does not matter.
    if (f->kind == "badsum") frame[frame.size() - 4] ^= 0x01;
    if (f->kind == "badlen" && !data.empty()) {
      Bytes shorter(data.begin(), data.end() - 1);
      frame = Frame(code, shorter);
    }
    if (f->kind == "noise") {
      // A0 looks like the start of a header and 55 breaks it off. The bytes that follow avoid A0
      // and B0, so the noise holds no complete header or tail. ARG counts only those, so the
      // default puts 18 bytes in front.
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
  // Left until all hits are applied, so that a flip can land in any byte of the finished frame,
  // noise and checksum included.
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
    // Several late replies can be pending at once; only the last of them resumes parsing, after
    // its own frame is queued, so waiting commands are answered behind it.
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
  timers_.emplace(Now() + std::chrono::milliseconds(ms), std::move(action));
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
  wire_.Close();
  gone_ = true;
  out_.clear();
  outPos_ = 0;
  Quit(0);
}

// Timers already set go on running meanwhile, but Enqueue discards what they send. The way back
// goes through Start, so the start hooks run again.
void SimDevice::Disappear(int ms) {
  Trace("# gone for " + std::to_string(ms) + " ms");
  wire_.Close();
  gone_ = true;
  out_.clear();
  outPos_ = 0;
  in_.clear();
  drainActions_.clear();
  After(ms, [this] {
    if (!wire_.Open()) {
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

double SimDevice::BytesPerSecond() const {
  const long baud = wire_.Baud();
  // Ten bits go over the line for each byte with its start and stop bit: 9600 baud gives 960 bytes
  // a second, also the rate used when none is known.
  return baud > 0 ? baud / 10.0 : 960.0;
}

void SimDevice::Receive(const uint8_t* bytes, size_t n) {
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
    // The hunt leaves the last byte in place, since it may be an A0 whose A2 has yet to arrive.
    if (pos + 4 > in_.size()) break;
    const size_t len = in_[pos + 2] | (in_[pos + 3] << 8);
    // Dispatch reads payload[0], so an empty payload must not get there.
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
      // Steps over the two header bytes only, since a real frame may begin inside what looked like
      // this one.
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
  while (outPos_ < out_.size() && wire_.IsOpen()) {
    size_t chunk = out_.size() - outPos_;
    const auto now = Now();
    if (pace_) {
      // Idle time is not saved up as credit: after a pause the line counts as free from now on,
      // not from earlier.
      if (wireFree_ < now) wireFree_ = now;
      if (wireFree_ > now + std::chrono::milliseconds(1)) return;
      const double rate = BytesPerSecond();
      // At 9600 baud 960 / 500 is 1.92, cut to 1, and the added 1 makes it 2 bytes; it also keeps
      // the slice from being empty at low rates.
      const size_t slice = static_cast<size_t>(rate / 500.0) + 1;  // 2 ms of line time
      if (chunk > slice) chunk = slice;
    }
    const size_t w = wire_.Write(reinterpret_cast<const uint8_t*>(out_.data()) + outPos_, chunk);
    if (w == 0) return;  // the wire is full; the driver tells when it drains
    outPos_ += w;
    if (pace_) {
      const double lineNs = static_cast<double>(w) * 1e9 / BytesPerSecond();
      wireFree_ += std::chrono::nanoseconds(static_cast<long long>(lineNs));
    }
  }
  if (outPos_ >= out_.size()) {
    out_.clear();
    outPos_ = 0;
    // Moved out first because an action may call back into the device and change the list.
    auto actions = std::move(drainActions_);
    drainActions_.clear();
    for (auto& a : actions) a();
  }
}

void SimDevice::RunDueTimers() {
  const auto now = Now();
  while (!timers_.empty() && timers_.begin()->first <= now) {
    // Taken out of the queue before it runs, because the action may set timers itself.
    auto action = std::move(timers_.begin()->second);
    timers_.erase(timers_.begin());
    action();
  }
}

void SimDevice::Service() {
  if (quit_) return;
  RunDueTimers();
  FlushOutput();
}

bool SimDevice::PacingHolds() const {
  return pace_ && wireFree_ > Now() + std::chrono::milliseconds(1);
}

std::optional<SimDevice::Clock::time_point> SimDevice::NextWake() const {
  if (quit_) return std::nullopt;
  std::optional<Clock::time_point> next;
  if (!timers_.empty()) next = timers_.begin()->first;
  if (outPos_ < out_.size() && wire_.IsOpen() && PacingHolds()) {
    const auto paced = wireFree_ - std::chrono::milliseconds(1);
    if (!next || paced < *next) next = paced;
  }
  return next;
}

// False while pacing holds, as a pty with room would otherwise end each ppoll at once and keep the
// loop spinning.
bool SimDevice::WantsToWrite() const {
  return !quit_ && outPos_ < out_.size() && wire_.IsOpen() && !PacingHolds();
}

}  // namespace kelvo::sim
