// The simulated Kelvo: its memory and settings, the packet protocol on its
// wire, timers, pacing at the line rate, and fault injection. Modules install
// their command handlers with a static SimModule. A driver (the pty loop of
// kelvo-sim, or a test in its own process) hands it the received bytes and
// lets it run its timers and send.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/faults.h"
#include "sim/sim_options.h"
#include "sim/sim_wire.h"

namespace kelvo::sim {

using Bytes = std::vector<uint8_t>;

struct DeviceState {
  std::string firmwareVersion = "KELVO 2.14.0529";
  uint32_t serialNumber = 1234;
  std::string userName = "username";
  uint32_t logCapacity = 2u * 1024 * 1024;
  Bytes log;                       // the logged 32-byte records
  Bytes trackMemory = Bytes(65536, 0xFF);
  bool bootloader = false;         // running the boot loader, not the firmware
  bool nmeaRouting = false;
  bool gpsPower = true;
  bool debugFlag = false;
};

class SimDevice {
 public:
  // payload[0] is the command code; the rest its data.
  using Handler = std::function<void(SimDevice&, const Bytes& payload)>;
  using RawReceiver = std::function<void(SimDevice&, const uint8_t* bytes, size_t n)>;
  using Clock = SimClock;

  SimDevice(const Options& options, SimWire& wire, SimTime& time);
  ~SimDevice();
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  const Options& options;
  DeviceState state;
  FaultPlan faults;

  void OnCommand(uint8_t code, Handler handler) { commands_[code] = std::move(handler); }
  void OnConfig(uint8_t subCode, Handler handler) { configs_[subCode] = std::move(handler); }
  // While set, received bytes go here instead of the packet parser (boot loader).
  void SetRawReceiver(RawReceiver receiver) { raw_ = std::move(receiver); }
  // Called whenever the device (re)starts, e.g. to install the boot loader.
  void OnStart(std::function<void(SimDevice&)> hook) { startHooks_.push_back(std::move(hook)); }

  // Answers the command being handled, through the fault plan.
  void Reply(uint8_t code, const Bytes& data = {});
  void Ack();
  // Bytes on the wire as they are, no faults.
  void SendRaw(const Bytes& bytes);
  void After(int ms, std::function<void()> action);
  // Runs action once everything queued has gone out on the wire.
  void WhenDrained(std::function<void()> action);
  // USB unplug: the port vanishes and the simulator ends.
  void HangUp();
  // USB re-enumeration: the port vanishes for ms and comes back on the same
  // COM link, then the start hooks run.
  void Disappear(int ms);
  void Quit(int code);
  void Trace(const std::string& line);

  // The line rate the PC set on its port, in bits per second (0: unknown).
  long LineBaud() const { return wire_.Baud(); }
  // The device's time (the driver's clock).
  Clock::time_point Now() const { return time_.Now(); }

  // The key of the command being handled: code, or 0x05 << 8 | sub-code.
  int currentKey = -1;

  // Sees every trace line as well as --trace does (may be empty).
  std::function<void(const std::string& line)> traceSink;

  static Bytes Frame(uint8_t code, const Bytes& data);

  // For the driver: starts the device once its wire is open (runs the start
  // hooks), hands it the bytes the PC sent, and lets it run its due timers
  // and send what the wire takes.
  void Start();
  void Receive(const uint8_t* bytes, size_t n);
  void Service();
  // When Service next has something to do without new input: the first
  // timer, or the moment pacing lets more output go; nothing when idle.
  std::optional<Clock::time_point> NextWake() const;
  // Output is waiting that pacing lets go now: the wire was full when it
  // was last offered (a pty drains as the PC reads).
  bool WantsToWrite() const;
  bool Finished() const { return quit_; }
  int ExitCode() const { return exitCode_; }

 private:
  // Takes the whole commands from the input, unless a late reply keeps the
  // device busy.
  void ParseInput();
  uint32_t FaultRandom();
  bool FaultChance(long long percent);
  void Dispatch(const Bytes& payload, const Bytes& frame);
  void Enqueue(const Bytes& bytes);
  void FlushOutput();
  void RunDueTimers();
  double BytesPerSecond() const;
  bool PacingHolds() const;

  std::map<uint8_t, Handler> commands_;
  std::map<uint8_t, Handler> configs_;
  RawReceiver raw_;
  std::vector<std::function<void(SimDevice&)>> startHooks_;

  SimWire& wire_;
  SimTime& time_;
  Bytes in_;
  std::string out_;
  size_t outPos_ = 0;
  std::vector<std::function<void()>> drainActions_;
  std::multimap<Clock::time_point, std::function<void()>> timers_;
  Clock::time_point wireFree_{};
  bool pace_ = false;
  bool quit_ = false;
  int exitCode_ = 0;
  bool gone_ = false;
  FILE* trace_ = nullptr;
  uint32_t noiseSeed_ = 12345;
  uint64_t faultRng_ = 1;
  int busy_ = 0;  // late replies not yet sent
};

// Installs a module's handlers on the device at start-up.
struct SimModule {
  explicit SimModule(std::function<void(SimDevice&)> install);
};
void InstallModules(SimDevice& device);
// Everything a driver does before starting the device: the logged track
// from --points and --seed, then the modules.
void SetUpDevice(SimDevice& device);

}  // namespace kelvo::sim
