// Runs the real programs: kelvo-sim on a pty in a private COM map folder,
// and `kelvo` against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::test {

// A private ${XDG_CONFIG_HOME} for one test: the COM map folder and settings
// live there and are removed afterwards. Also sets it in this process.
class TempConfigHome {
 public:
  TempConfigHome();
  ~TempConfigHome();
  const std::string& path() const { return path_; }
  std::string MapFolder() const { return path_ + "/Varnhold/serialcomm"; }

 private:
  std::string path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// One "<link> <pty device>" line of kelvo-sim: a port ready.
struct SimPort {
  std::string link;    // the COM link, the --link path, or the ttyACM node of --usb-root
  std::string device;  // the pty slave
};

class SimProcess {
 public:
  // Starts kelvo-sim with the arguments; waits until its port is ready (the
  // ports of `units` units: as many lines).
  explicit SimProcess(std::vector<std::string> args, int units = 1);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool ready() const { return ready_; }
  const std::string& link() const { return link_; }      // the first port's
  const std::string& device() const { return device_; }  // the pty slave
  // The ports of the lines read so far, in order.
  const std::vector<SimPort>& ports() const { return ports_; }
  // Reads the next line (a port back after its unit's reboot); nullopt
  // when none comes within timeoutMs.
  std::optional<SimPort> NextPort(int timeoutMs);
  // Waits for the simulator to end by itself; its exit code, or -1 after the timeout.
  int Wait(int timeoutMs);
  void Stop();
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int outFd_ = -1;
  bool ready_ = false;
  std::string link_, device_;
  std::vector<SimPort> ports_;
};

struct RunResult {
  int exitCode = -1;
  std::string out, err;
};

// Runs build/kelvo (or another program of the build) with the arguments;
// standard input from `input` (empty: /dev/null).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input = {}, const std::string& workDir = {});
RunResult RunKelvo(const std::vector<std::string>& args, const std::string& workDir = {});
// Runs `kelvo` once for each argument list, all at the same time, each
// against a simulator of its own: the runs spend most of their time in the
// program's fixed waits, which then pass side by side. The results in the
// order of the lists.
std::vector<RunResult> RunKelvoTogether(const std::vector<std::vector<std::string>>& runs,
                                        const std::string& workDir = {});

// `kelvo` running in the background in `folder`, its output going to the
// files NAME.out and NAME.err there, so that a signal can be sent to it at a
// chosen moment. Killed (SIGKILL) if still running when destroyed.
class BackgroundKelvo {
 public:
  BackgroundKelvo(const std::string& folder, std::vector<std::string> args, const std::string& name);
  ~BackgroundKelvo();
  BackgroundKelvo(const BackgroundKelvo&) = delete;
  BackgroundKelvo& operator=(const BackgroundKelvo&) = delete;
  bool running() const { return pid_ > 0; }
  void Signal(int signal) const;
  // The exit code (128 + the signal when killed by one), or -1 after timeoutMs.
  int Wait(int timeoutMs);
  // Whether the program that Wait saw end was killed by a signal (rather
  // than exiting with a status of its own).
  bool killedBySignal() const { return killedBySignal_; }
  // Standard output and standard error so far, one after the other.
  std::string Output() const;
  std::string Out() const;
  std::string Err() const;

 private:
  int pid_ = -1;
  bool killedBySignal_ = false;
  std::string out_, err_;
};

// Waits until `ready` holds (checked every 10 ms), at most timeoutMs.
bool WaitUntil(const std::function<bool()>& ready, int timeoutMs);

std::string BinPath(const std::string& program);
std::string ReadFileBytes(const std::string& path);
// Writes the bytes as the file's whole contents.
void WriteFileBytes(const std::string& path, const std::string& bytes);
// tests/data/fixture.sbp: a short log of known points.
std::string FixtureSbp();
std::vector<std::string> ReadLines(const std::string& path);
std::string MakeTempDir(const std::string& prefix);
// A firmware image of `size` pseudo-random bytes, the same for the same seed.
std::string ImageBytes(size_t size, unsigned seed);

}  // namespace kelvo::test
