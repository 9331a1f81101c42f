#include "inproc_sim.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace kelvo::test {
namespace {

sim::Options ParseOptions(const std::vector<std::string>& args, std::string* error) {
  std::vector<std::string> words = {"kelvo-sim"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  sim::Options options;
  if (!options.Parse(static_cast<int>(argv.size()), argv.data())) {
    *error = options.Error();
    return options;
  }
  for (const std::string& f : options.All("fault"))
    if (!sim::ParseFault(f)) *error = "bad --fault " + f;
  return options;
}

}  // namespace

// ---- the wire ----

bool InProcessWire::Open() {
  open_ = true;
  ++generation;
  baud_ = 9600;
  toPc.clear();
  return true;
}

void InProcessWire::Close() {
  open_ = false;
  toPc.clear();
}

size_t InProcessWire::Write(const uint8_t* bytes, size_t n) {
  if (!open_) return 0;
  toPc.insert(toPc.end(), bytes, bytes + n);
  return n;
}

// ---- the simulator ----

InProcessSim::InProcessSim(const std::vector<std::string>& args, std::string portName)
    : portName_(std::move(portName)),
      options_(ParseOptions(args, &error_)),
      device_(options_, wire_, time_) {
  device_.traceSink = [this](const std::string& line) { trace.push_back(line); };
  if (!ok()) return;
  sim::SetUpDevice(device_);
  time_.now = TimeOf(clock.now);
  if (wire_.Open()) device_.Start();
}

int64_t InProcessSim::TicksOf(sim::SimClock::time_point t) {
  const int64_t nsPerTick = 1000000000 / clock.Frequency();
  // Rounded up: the tick at which the moment has passed.
  return (t.time_since_epoch().count() + nsPerTick - 1) / nsPerTick;
}

sim::SimClock::time_point InProcessSim::TimeOf(int64_t ticks) {
  return sim::SimClock::time_point(sim::SimClock::duration(ticks * (1000000000 / clock.Frequency())));
}

void InProcessSim::CatchUp() {
  const sim::SimClock::time_point target = TimeOf(clock.now);
  // Each due event runs at its own moment, so that what it schedules or
  // paces counts from there, as it would on the pty.
  while (true) {
    const auto wake = device_.NextWake();
    if (!wake || *wake > target) break;
    if (*wake > time_.now) time_.now = *wake;
    device_.Service();
  }
  if (target > time_.now) time_.now = target;
  device_.Service();
}

void InProcessSim::AdvanceTo(int64_t ticks) {
  if (ticks > clock.now) clock.now = ticks;
  CatchUp();
}

std::vector<std::string> InProcessSim::Requests(uint8_t code) const {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string codeText = {kHex[code >> 4], kHex[code & 15]};
  std::vector<std::string> out;
  for (const std::string& line : trace)
    if (line.size() > 14 && line[0] != '#' && line.substr(12, 2) == codeText) out.push_back(line);
  return out;
}

// ---- the port ----

bool InProcessSerial::Gone() const {
  return !sim_.wire().IsOpen() || sim_.wire().generation != generation_;
}

bool InProcessSerial::Open(const std::string& portName) {
  Close();
  ++opens;
  sim_.CatchUp();
  if (portName != sim_.portName() || !sim_.wire().IsOpen()) return false;
  open_ = true;
  lost_ = false;
  generation_ = sim_.wire().generation;
  baudAtOpen_ = sim_.wire().baud_;
  timeouts_ = CommTimeouts{};
  ++successfulOpens;
  return true;
}

void InProcessSerial::Close() {
  if (!open_) return;
  // The line settings found at open come back, on a port that is still there.
  if (!lost_ && !Gone()) sim_.wire().baud_ = baudAtOpen_;
  open_ = false;
  lost_ = false;
}

void InProcessSerial::SetLineSettings(const std::string& mode) {
  if (!open_ || lost_ || Gone()) return;
  const long bps = std::strtol(mode.c_str(), nullptr, 10);
  // The rates a termios port takes, as the pty of kelvo-sim does.
  static constexpr long kRates[] = {4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
  if (std::find(std::begin(kRates), std::end(kRates), bps) != std::end(kRates)) sim_.wire().baud_ = bps;
}

size_t InProcessSerial::Take(uint8_t* buffer, size_t count) {
  std::deque<uint8_t>& in = sim_.wire().toPc;
  const size_t n = std::min(count, in.size());
  std::copy_n(in.begin(), n, buffer);
  in.erase(in.begin(), in.begin() + static_cast<long>(n));
  return n;
}

size_t InProcessSerial::Read(uint8_t* buffer, size_t count) {
  ManualClock& clock = sim_.clock;
  sim_.CatchUp();
  const int64_t msTicks = clock.Frequency() / 1000;
  const int64_t totalMs = static_cast<int64_t>(timeouts_.readTotalTimeoutMultiplier) *
                              static_cast<int64_t>(count) +
                          timeouts_.readTotalTimeoutConstant;
  const bool hasTotal = totalMs > 0;
  const int64_t start = clock.now;
  const int64_t totalDeadline = start + totalMs * msTicks;

  if (!open_ || lost_ || Gone()) {
    // Nothing comes from a port that is not there, but the read still takes
    // its time. (Without a total time the pty read would wait for ever;
    // here it gives up after 1 ms rather than hang the test.)
    sim_.AdvanceTo(hasTotal ? totalDeadline : start + msTicks);
    return 0;
  }

  size_t got = 0;
  int64_t lastByte = start;
  while (got < count) {
    const size_t n = Take(buffer + got, count - got);
    if (n > 0) {
      got += n;
      lastByte = clock.now;
      continue;
    }
    int64_t deadline = hasTotal ? totalDeadline : INT64_MAX;
    if (got > 0 && timeouts_.readIntervalTimeout > 0)
      deadline = std::min(deadline, lastByte + static_cast<int64_t>(timeouts_.readIntervalTimeout) * msTicks);
    if (Gone()) {
      // The device vanished during the read: silence until the deadline.
      if (deadline != INT64_MAX) sim_.AdvanceTo(deadline);
      break;
    }
    const auto wake = sim_.device().NextWake();
    if (wake && sim_.TicksOf(*wake) < deadline) {
      sim_.AdvanceTo(sim_.TicksOf(*wake));
      continue;
    }
    // Nothing comes before the deadline. (A read without timeouts that
    // nothing can ever satisfy returns what it has.)
    if (deadline == INT64_MAX) break;
    sim_.AdvanceTo(deadline);
    got += Take(buffer + got, count - got);
    break;
  }
  return got;
}

size_t InProcessSerial::Write(const uint8_t* bytes, size_t count) {
  sim_.CatchUp();
  if (!open_ || lost_) return 0;
  if (Gone()) {
    lost_ = true;
    return 0;
  }
  sim_.device().Receive(bytes, count);
  sim_.device().Service();
  return count;
}

}  // namespace kelvo::test
