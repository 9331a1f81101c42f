// `kelvo` against kelvo-sim on a real pty: Ctrl-C (SIGINT) or SIGTERM in the
// middle of a download and of a firmware update, how the port is chosen
// (KELVO_PORT, auto-detection), the kelvo: line about a port that failed,
// --json ports, and `kelvo doctor` on this machine. The commands against the
// device in this process are in port_console_resume_test.cpp.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "json_reader.h"
#include "sim_harness.h"
#include "sim_test.h"

extern char** environ;

namespace kelvo::test {
namespace {

using Clock = std::chrono::steady_clock;

// `kelvo` started in the background, its output read while it runs, so that
// a signal can be sent at a chosen point.
class RunningKelvo {
 public:
  RunningKelvo(std::vector<std::string> args, const std::string& workDir) {
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    const std::string program = BinPath("kelvo");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    fds_[0] = outPipe[0];
    fds_[1] = errPipe[0];
  }
  ~RunningKelvo() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }

  // Reads until standard error (the memo lines) holds `text`; false after timeoutMs.
  bool WaitForMessage(const std::string& text, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (err.find(text) == std::string::npos) {
      if (Clock::now() >= deadline || !ReadSome(50)) return err.find(text) != std::string::npos;
    }
    return true;
  }
  void Signal(int sig) { kill(pid_, sig); }
  // Reads to the end and reaps the program: its exit status, or -1 when it
  // did not end within timeoutMs.
  int Finish(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ReadSome(50)) {
      if (Clock::now() >= deadline) return -1;
    }
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() >= deadline) return -1;
      usleep(10000);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string out, err;

 private:
  // False once both streams are at their end.
  bool ReadSome(int waitMs) {
    struct pollfd p[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    if (fds_[0] < 0 && fds_[1] < 0) return false;
    if (poll(p, 2, waitMs) <= 0) return true;
    for (int i = 0; i < 2; ++i) {
      if (fds_[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      const ssize_t n = read(fds_[i], buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? out : err).append(buf, static_cast<size_t>(n));
      } else {
        close(fds_[i]);
        fds_[i] = -1;
      }
    }
    return fds_[0] >= 0 || fds_[1] >= 0;
  }

  pid_t pid_ = -1;
  int fds_[2] = {-1, -1};
};

// The line settings of a serial device, as another program opening it sees them.
struct LineSettings {
  speed_t speed = 0;
  tcflag_t iflag = 0, oflag = 0, cflag = 0, lflag = 0;
  bool operator==(const LineSettings&) const = default;
};

LineSettings ReadLineSettings(const std::string& device) {
  LineSettings s;
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  struct termios tio {};
  if (fd >= 0 && tcgetattr(fd, &tio) == 0) {
    s = {cfgetospeed(&tio), tio.c_iflag, tio.c_oflag, tio.c_cflag, tio.c_lflag};
  }
  if (fd >= 0) close(fd);
  return s;
}

// The packets the simulator received (its trace without comment lines).
std::vector<std::string> Packets(const std::string& tracePath) {
  std::vector<std::string> packets;
  for (const std::string& l : ReadLines(tracePath))
    if (!l.empty() && l[0] != '#') packets.push_back(l);
  return packets;
}

struct CliE2E : SimTest {
  CliE2E() : SimTest("kelvo-e2e-cli") {}
  ~CliE2E() override { unsetenv("KELVO_PORT"); }
};

// A pseudo-terminal on which nothing answers; what is written to it is kept.
class SilentPort {
 public:
  SilentPort() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    device_ = ptsname(master_);
    // Held open so that what the program writes stays readable after it closes the port.
    slave_ = open(device_.c_str(), O_RDWR | O_NOCTTY);
  }
  ~SilentPort() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  const std::string& device() const { return device_; }
  std::string Received() {
    std::string bytes;
    char buf[256];
    ssize_t n;
    while ((n = read(master_, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
    return bytes;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string device_;
};

const std::string kSyncFrame("\xA0\xA2\x01\x00\x01\x01\x00\xB0\xB3", 9);

std::string Canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }

// Ctrl-C in the middle of a download: the download ends at its next wait,
// the file keeps the blocks that arrived whole (the start of the device's
// log), standard error says how much of which file was kept, the exit
// status is 130, and the port is closed with its settings restored.
TEST_F(CliE2E, CtrlCDuringADownloadKeepsWholeBlocks) {
  LaunchSim({"--link", Path("dev"), "--pace", "--points", "20000", "--log-out", Path("log.bin"),
             "--trace", Path("trace.txt")});
  const LineSettings before = ReadLineSettings(sim->device());
  ASSERT_NE(before.speed, 0u);
  ASSERT_NE(before.speed, static_cast<speed_t>(B460800));

  RunningKelvo kelvo({"--port", Path("dev"), "download", "-o", "out.sbp"}, dir);
  // At 460800 bps a block of 8192 bytes takes about 0.2 s; the whole log 14 s.
  ASSERT_TRUE(kelvo.WaitForMessage("(16384/640000)\n", 20000)) << kelvo.out << kelvo.err;
  kelvo.Signal(SIGINT);
  const auto signalled = Clock::now();
  const int status = kelvo.Finish(15000);
  ASSERT_EQ(status, 130) << kelvo.out << kelvo.err;
  EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(5));

  const std::string log = ReadFileBytes(Path("log.bin"));
  ASSERT_EQ(log.size(), 640000u);
  const std::string kept = ReadFileBytes(Path("out.sbp"));
  EXPECT_GE(kept.size(), 16384u);
  EXPECT_LT(kept.size(), log.size());
  EXPECT_EQ(kept.size() % 8192, 0u);
  EXPECT_TRUE(kept == log.substr(0, kept.size()))
      << "differs at byte " << std::mismatch(kept.begin(), kept.end(), log.begin()).first - kept.begin()
      << " of " << kept.size() << "\n" << kelvo.out << kelvo.err;
  EXPECT_NE(kelvo.err.find("kelvo download: interrupted, kept " + std::to_string(kept.size()) +
                           " bytes (whole blocks) in out.sbp\n"),
            std::string::npos)
      << kelvo.err;
  EXPECT_EQ(kelvo.err.find("saved "), std::string::npos);
  EXPECT_NE(kelvo.err.find("Device disconnected."), std::string::npos) << kelvo.err;
  EXPECT_EQ(kelvo.out, "");

  // The disconnect ran (the device was told the link ends) and the port got
  // back the settings it had before the run.
  const std::vector<std::string> packets = Packets(Path("trace.txt"));
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(packets.back(), "A0 A2 01 00 0E 0E 00 B0 B3");  // CMD_LINK_END
  EXPECT_EQ(ReadLineSettings(sim->device()), before);
}

// SIGTERM while a firmware update waits for the device to reboot: the wait
// ends at once instead of after 14 s, the run exits 143 (128 + SIGTERM)
// without reopening; with --json the document says it was interrupted and
// where that left the device.
TEST_F(CliE2E, SigtermDuringAFirmwareUpdateEndsItsWaits) {
  {
    std::ofstream image(Path("fw.bin"), std::ios::binary);
    image << std::string(2048, '\x33');
  }
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "plain");
    // A device of its own each time: the first one is rebooting.
    const std::string port = Path(json ? "dev-json" : "dev");
    LaunchSim({"--link", port});
    std::vector<std::string> args = {"--port", port, "update", "fw.bin"};
    if (json) args.insert(args.begin(), "--json");
    RunningKelvo kelvo(args, dir);
    ASSERT_TRUE(kelvo.WaitForMessage("Reboot device for firmware update...\n", 10000)) << kelvo.out << kelvo.err;
    const auto signalled = Clock::now();
    kelvo.Signal(SIGTERM);
    EXPECT_EQ(kelvo.Finish(10000), 143) << kelvo.out << kelvo.err;
    EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(3));
    EXPECT_EQ(kelvo.err.find("Device reboot OK..."), std::string::npos) << kelvo.err;
    EXPECT_EQ(kelvo.err.find("Firmware programmed successfully."), std::string::npos) << kelvo.err;
    if (json) {
      EXPECT_NE(kelvo.out.find("\"outcome\":\"interrupted\",\"detail\":\"kelvo update: interrupted; The device "),
                std::string::npos)
          << kelvo.out;
    }
  }
}

// Without --port or KELVO_PORT the ports of the map are probed with CMD_SYNC,
// map links first: a silent port listed before the simulator is tried and
// passed over, the run says which port it took; an on-board UART (ttyS*) is
// never tried. With nothing answering, one line lists what was tried.
TEST_F(CliE2E, AutoDetectionPassesOverASilentPort) {
  SilentPort silent;
  ASSERT_FALSE(silent.device().empty());
  std::filesystem::create_directories(home.MapFolder());
  std::filesystem::create_symlink(silent.device(), home.MapFolder() + "/COM1");
  LaunchSim({"--com", "5"});
  RunningKelvo found({"info"}, dir);

  // Side by side: a map of its own (a config home of its own) that lists
  // only another silent port, where nothing answers.
  SilentPort alone;
  ASSERT_FALSE(alone.device().empty());
  RunResult none;
  {
    TempConfigHome other;
    std::filesystem::create_directories(other.MapFolder());
    std::filesystem::create_symlink(alone.device(), other.MapFolder() + "/COM1");
    RunningKelvo nothing({"info"}, dir);
    none.exitCode = nothing.Finish(30000);
    none.out = nothing.out;
    none.err = nothing.err;
  }
  const RunResult r{found.Finish(30000), found.out, found.err};

  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Points logged:    1000"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("kelvo: using COM5 (" + Canonical(sim->device()) + "), the first port that answered\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(silent.Received(), kSyncFrame);

  EXPECT_EQ(none.exitCode, 1) << none.out << none.err;
  EXPECT_EQ(none.err, "kelvo: no Kelvo answered on COM1 (" + alone.device() +
                          "); give --port or KELVO_PORT\n");
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(alone.Received(), kSyncFrame);
}

// KELVO_PORT stands in for --port (and is named in the run's note); --port
// wins over it; a port that is not there is named with its cause in one
// kelvo: line after the connection's own lines; a KELVO_PORT that is no port
// is a usage error.
TEST_F(CliE2E, KelvoPortAndTheMissingPortLine) {
  LaunchSim({"--com", "6", "--trace", Path("trace.txt")});
  // The two runs that connect go on side by side, each against a device of
  // its own, each started with its own KELVO_PORT.
  SimProcess com7({"--com", "7"});
  ASSERT_TRUE(com7.ready());
  setenv("KELVO_PORT", "COM6", 1);
  RunningKelvo fromEnvironment({"info"}, dir);
  setenv("KELVO_PORT", "COM77", 1);
  RunningKelvo named({"--port", "COM7", "info"}, dir);
  const int fromEnvironmentStatus = fromEnvironment.Finish(30000);
  const int namedStatus = named.Finish(30000);

  EXPECT_EQ(fromEnvironmentStatus, 0) << fromEnvironment.out << fromEnvironment.err;
  EXPECT_NE(fromEnvironment.err.find("kelvo: using COM6 (" + Canonical(sim->device()) + ") (KELVO_PORT)\n"),
            std::string::npos)
      << fromEnvironment.err;

  EXPECT_EQ(namedStatus, 0) << named.out << named.err;
  EXPECT_EQ(named.err.find("KELVO_PORT"), std::string::npos) << named.err;

  const std::size_t packetsBefore = Packets(Path("trace.txt")).size();
  const RunResult missing = RunKelvo({"info"}, dir);
  EXPECT_EQ(missing.exitCode, 1) << missing.out << missing.err;
  EXPECT_NE(missing.err.find("Open COM port error!\n"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.out, "");
  EXPECT_TRUE(missing.err.size() >= 26 &&
              missing.err.compare(missing.err.size() - 26, 26, "kelvo: COM77: not present\n") == 0)
      << missing.err;

  // A device path that is not there is named as given, not by a number of
  // this run's own (it once read "COM255 (/dev/nonexist)").
  const RunResult path = RunKelvo({"--port", "/dev/kelvo-nonexist", "info"}, dir);
  EXPECT_EQ(path.exitCode, 1) << path.err;
  EXPECT_EQ(path.err.find("COM2"), std::string::npos) << path.err;
  EXPECT_NE(path.err.find("kelvo: /dev/kelvo-nonexist: not present\n"), std::string::npos) << path.err;

  setenv("KELVO_PORT", "serial-port", 1);
  const RunResult bad = RunKelvo({"info"}, dir);
  EXPECT_EQ(bad.exitCode, 2) << bad.err;
  EXPECT_NE(bad.err.find("bad port 'serial-port' in KELVO_PORT"), std::string::npos) << bad.err;
  EXPECT_EQ(Packets(Path("trace.txt")).size(), packetsBefore);
}

// A port that opens but where no Kelvo answers: the connection's lines, then
// the kelvo: line saying so, exit 1.
TEST_F(CliE2E, SilentPortIsNamedAsSuch) {
  SilentPort silent;
  ASSERT_FALSE(silent.device().empty());
  const RunResult r = RunKelvo({"--port", silent.device(), "info"}, dir);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("USB-MTN Failed !"), std::string::npos) << r.err;
  // A path given outside the COM map goes by that path.
  EXPECT_NE(r.err.find("kelvo: " + silent.device() + ": opened, but no Kelvo answered\n"), std::string::npos)
      << r.err;
}

// A port that another program holds (its exclusive lock, as a second kelvo
// or a terminal program takes it): the run fails after the connection's own
// lines with the cause and the holder, and nothing reaches the device.
TEST_F(CliE2E, PortHeldByAnotherProgramIsNamedAsSuch) {
  SilentPort held;
  ASSERT_FALSE(held.device().empty());
  const int holder = open(held.device().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  const RunResult r = RunKelvo({"--port", held.device(), "info"}, dir);
  close(holder);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("Open COM port error!"), std::string::npos) << r.err;
  // The holder is this test program, found through /proc.
  EXPECT_NE(r.err.find("kelvo: " + held.device() + ": in use by another program: " + program_invocation_short_name +
                       " (pid " + std::to_string(getpid()) + ")\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(held.Received(), "");
}

// Auto-detection that finds the device's port held by another program says
// so, naming the program that locked it (not the simulator at the port's
// other end, which has it open too), and sends nothing.
TEST_F(CliE2E, AutoDetectionNamesAPortInUseAndItsHolder) {
  LaunchSim({"--com", "5", "--trace", Path("trace.txt")});
  const int holder = open(sim->device().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  const RunResult r = RunKelvo({"info"}, dir);
  close(holder);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kelvo: COM5 (" + Canonical(sim->device()) + "): in use by another program: " +
                       program_invocation_short_name + " (pid " + std::to_string(getpid()) + ")\n");
  EXPECT_TRUE(Packets(Path("trace.txt")).empty());
}

// --json ports: the map's links with the device behind each; a pty has no
// USB identity.
TEST_F(CliE2E, JsonPortsNamesTheMapsDevices) {
  using cli::test::JsonValue;
  LaunchSim({"--com", "6"});
  const RunResult ports = RunKelvo({"--json", "ports"}, dir);
  ASSERT_EQ(ports.exitCode, 0) << ports.err;
  const auto p = cli::test::ParseJson(ports.out);
  ASSERT_TRUE(p && p->type == JsonValue::Type::Array) << ports.out;
  const JsonValue* six = nullptr;
  for (const JsonValue& port : p->items)
    if (port["com"].number == 6) six = &port;
  ASSERT_NE(six, nullptr) << ports.out;
  EXPECT_EQ((*six)["path"].text, home.MapFolder() + "/COM6");
  EXPECT_EQ((*six)["device"].text, Canonical(sim->device()));
  EXPECT_FALSE(six->Has("vendorId"));  // a pty has no USB identity: left out
}

// `kelvo doctor` on this machine: whatever it finds, one line per finding
// with a mark, the JSON form holding the same findings, and an exit code that
// agrees with both. A dangling link of its own COM map folder is reported.
TEST(CliDoctor, RunsOnThisMachineWithALinePerCheck) {
  TempConfigHome home;
  std::filesystem::create_directories(home.MapFolder());
  std::filesystem::create_symlink("/nonexistent/kelvo-gone", home.MapFolder() + "/COM9");

  setenv("LC_ALL", "C.UTF-8", 1);
  const RunResult text = RunKelvo({"doctor"});
  const RunResult json = RunKelvo({"doctor", "--json"});
  // Without UTF-8 the marks are words.
  setenv("LC_ALL", "C", 1);
  const RunResult plain = RunKelvo({"doctor"});
  unsetenv("LC_ALL");
  std::string marksAsWords = text.out;
  for (const auto& [mark, word] : {std::pair<std::string, std::string>{"\u2714 ", "ok "}, {"\u2718 ", "FAIL "}})
    for (size_t at = 0; (at = marksAsWords.find(mark, at)) != std::string::npos;)
      marksAsWords.replace(at, mark.size(), word);
  EXPECT_EQ(plain.out, marksAsWords);
  ASSERT_TRUE(text.exitCode == 0 || text.exitCode == 1) << text.out << text.err;
  EXPECT_EQ(json.exitCode, text.exitCode) << json.out << json.err;
  EXPECT_EQ(text.err, "");

  std::vector<std::string> lines;
  for (size_t at = 0; at < text.out.size();) {
    const size_t end = text.out.find('\n', at);
    lines.push_back(text.out.substr(at, end - at));
    at = end == std::string::npos ? text.out.size() : end + 1;
  }
  for (const std::string& line : lines)
    EXPECT_TRUE(line.rfind("\u2714 ", 0) == 0 || line.rfind("\u2718 ", 0) == 0) << line;
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "\u2718 COM9 in the COM map folder points to /nonexistent/kelvo-gone, which "
                      "is gone; fix: rm '" + home.MapFolder() + "/COM9'"),
            lines.end())
      << text.out;

  size_t checks = 0;
  for (size_t at = json.out.find("\"check\":"); at != std::string::npos;
       at = json.out.find("\"check\":", at + 1))
    ++checks;
  EXPECT_EQ(checks, lines.size()) << json.out;
  for (const char* check :
       {"port", "group", "modemmanager", "brltty", "holder", "com-map", "gpsbabel", "display"})
    EXPECT_NE(json.out.find(std::string("\"check\":\"") + check + "\""), std::string::npos) << check;
  EXPECT_EQ(json.out.rfind(text.exitCode == 0 ? "{\"ok\":true," : "{\"ok\":false,", 0), 0u) << json.out;

  EXPECT_EQ(RunKelvo({"doctor", "now"}).exitCode, 2);
}

}  // namespace
}  // namespace kelvo::test
