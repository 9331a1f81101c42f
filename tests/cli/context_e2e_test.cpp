// `kelvo` against kelvo-sim on a real pty: how the port is chosen (KELVO_PORT,
// auto-detection) and the kelvo: line about a port that failed. The global
// options that do not fit, against the device in this process, are in
// context_test.cpp.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <stdlib.h>

#include <filesystem>
#include <regex>
#include <string>

#include "cli_e2e_fixture.h"
#include "sim_harness.h"
#include "sim_test.h"

namespace kelvo::test {
namespace {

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

}  // namespace
}  // namespace kelvo::test
