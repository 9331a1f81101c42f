// Why a port would not open: the cause from the backend's error and the
// holder from a made-up /proc.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "ports/port_diagnosis.h"
#include "platform/posix_serial.h"
#include "sim_harness.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// A backend whose last open failed at a given step with a given error.
class FailedBackend : public SerialBackend {
 public:
  FailedBackend(OpenStep step, int error, std::string words = {})
      : step_(step), error_(error), words_(std::move(words)) {}
  bool Open(const std::string&) override { return false; }
  void Close() override {}
  CommTimeouts GetTimeouts() override { return {}; }
  void SetTimeouts(const CommTimeouts&) override {}
  void SetLineSettings(const std::string&) override {}
  size_t Read(uint8_t*, size_t) override { return 0; }
  size_t Write(const uint8_t*, size_t) override { return 0; }
  void PurgeReceiveAbort() override {}
  std::string OpenFailure() const override { return words_; }
  int OpenErrno() const override { return error_; }
  OpenStep FailedStep() const override { return step_; }

 private:
  OpenStep step_;
  int error_;
  std::string words_;
};

struct ProcTree : ::testing::Test {
  std::string root = test::MakeTempDir("kelvo-proc-");
  std::unique_ptr<SystemView> view = MakeSystemView(root);

  void SetUp() override {
    Write("/dev/ttyUSB0", "");
    Write("/dev/ttyUSB1", "");
    fs::create_directories(root + "/dev/serial/by-id");
    fs::create_symlink("../../ttyUSB0", root + "/dev/serial/by-id/usb-Kelvo-if00");
    Process("1234", "minicom", {"/dev/pts/0", "/dev/ttyUSB0"});
    Process("88", "bash", {"/dev/pts/0"});
    Process("4242", "kelvo", {"/dev/ttyUSB0"});  // this very process
    fs::create_symlink("4242", root + "/proc/self");
    Process("77", "", {"/dev/ttyUSB1"});  // comm not readable
    fs::remove(root + "/proc/77/comm");
  }
  void TearDown() override { fs::remove_all(root); }

  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(root + path).parent_path());
    std::ofstream(root + path) << text;
  }
  void Process(const std::string& pid, const std::string& name, std::vector<std::string> open) {
    Write("/proc/" + pid + "/comm", name + "\n");
    fs::create_directories(root + "/proc/" + pid + "/fd");
    for (size_t i = 0; i < open.size(); ++i)
      fs::create_symlink(open[i], root + "/proc/" + pid + "/fd/" + std::to_string(i));
  }
};

TEST_F(ProcTree, EachErrorClassGivesItsCauseAndLine) {
  struct Case {
    OpenStep step;
    int error;
    PortProblem problem;
    std::string line;
  };
  const std::string p = "kelvo: COM65 (/dev/ttyUSB0): ";
  const std::vector<Case> cases = {
      {OpenStep::Resolve, ENOENT, PortProblem::NotPresent, p + "not present"},
      {OpenStep::Open, ENOENT, PortProblem::NotPresent, p + "not present"},
      {OpenStep::Open, ENXIO, PortProblem::NotPresent, p + "not present"},
      {OpenStep::Open, ENODEV, PortProblem::NotPresent, p + "not present"},
      {OpenStep::Open, ENOTTY, PortProblem::NotPresent, p + "cannot be used: not a serial port"},
      {OpenStep::Open, EIO, PortProblem::NotPresent, p + "cannot be used: " + std::strerror(EIO)},
      {OpenStep::Open, EACCES, PortProblem::PermissionDenied,
       p + "permission denied; fix: sudo usermod -aG dialout $USER, then log in again"},
      {OpenStep::Open, EPERM, PortProblem::PermissionDenied,
       p + "permission denied; fix: sudo usermod -aG dialout $USER, then log in again"},
      {OpenStep::Open, EBUSY, PortProblem::Busy, p + "in use by another program: minicom (pid 1234)"},
      {OpenStep::Lock, EWOULDBLOCK, PortProblem::Busy,
       p + "in use by another program: minicom (pid 1234)"},
      {OpenStep::SetRate, EINVAL, PortProblem::RateRefused,
       p + "the port refuses the line rate; fix: choose another --baud"},
      {OpenStep::None, 0, PortProblem::None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const FailedBackend backend(c.step, c.error);
    const PortDiagnosis d = DiagnoseOpenFailure(backend, *view, "COM65", "/dev/ttyUSB0");
    EXPECT_EQ(d.problem, c.problem);
    EXPECT_EQ(d.port, "COM65");
    EXPECT_EQ(DiagnosisLine(d), c.line);
    EXPECT_EQ(OpenFailureCause(c.step, c.error).empty(), c.problem == PortProblem::None);
  }
}

TEST_F(ProcTree, HolderFoundThroughLinksButNeverThisProcess) {
  // The device is named through its by-id link; /proc shows the node itself.
  EXPECT_EQ(FindHolder(*view, "/dev/serial/by-id/usb-Kelvo-if00"), "minicom (pid 1234)");
  EXPECT_EQ(FindHolder(*view, "/dev/ttyUSB1"), "a process (pid 77)");
  EXPECT_EQ(FindHolder(*view, "/dev/ttyACM0"), "");

  Process("99", "gpsd", {"/dev/ttyUSB0"});
  EXPECT_EQ(FindHolder(*view, "/dev/ttyUSB0"), "minicom (pid 1234), gpsd (pid 99)");
}

// A port that some program has locked is in that program's way, whoever else
// has it open: /proc/locks names the file by its device and inode, and a
// process that only waits for the lock does not hold it.
TEST_F(ProcTree, HolderOfALockIsTheOneNamed) {
  Process("99", "gpsd", {"/dev/ttyUSB0"});
  struct stat st {};
  ASSERT_EQ(stat((root + "/dev/ttyUSB0").c_str(), &st), 0);
  char key[64];
  std::snprintf(key, sizeof key, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  Write("/proc/locks", std::string("1: POSIX  ADVISORY  WRITE 555 00:01:1 0 EOF\n") +
                           "2: FLOCK  ADVISORY  WRITE 99 " + key + " 0 EOF\n" +
                           "2: -> FLOCK  ADVISORY  WRITE 1234 " + key + " 0 EOF\n");
  EXPECT_EQ(FindHolder(*view, "/dev/serial/by-id/usb-Kelvo-if00"), "gpsd (pid 99)");
  // A lock on another file leaves the open descriptors to tell.
  EXPECT_EQ(FindHolder(*view, "/dev/ttyUSB1"), "a process (pid 77)");
}

// A pseudo-terminal's other end (a simulator, a terminal emulator) holds its
// master and often the port itself: it is not in the way, a program that
// has the port open without the master is.
TEST_F(ProcTree, TheProgramAtAPseudoTerminalsOtherEndIsNoHolder) {
  Write("/dev/pts/3", "");
  Process("500", "kelvo-sim", {"/dev/ptmx", "/dev/pts/3"});
  Write("/proc/500/fdinfo/0", "pos:\t0\nflags:\t02\ntty-index:\t3\n");
  EXPECT_EQ(FindHolder(*view, "/dev/pts/3"), "");
  // The master of another pseudo-terminal makes no other end of this one.
  Process("600", "screen", {"/dev/pts/ptmx", "/dev/pts/3"});
  Write("/proc/600/fdinfo/0", "tty-index:\t31\n");
  EXPECT_EQ(FindHolder(*view, "/dev/pts/3"), "screen (pid 600)");
}

TEST_F(ProcTree, NoAnswerAndBackendsThatOnlyGiveWords) {
  PortDiagnosis silent{PortProblem::NoAnswer, "COM21", "/dev/pts/4", "", ""};
  EXPECT_EQ(DiagnosisLine(silent), "kelvo: COM21 (/dev/pts/4): opened, but no Kelvo answered");
  silent.device.clear();
  EXPECT_EQ(DiagnosisLine(silent), "kelvo: COM21: opened, but no Kelvo answered");
  // Windows' own name of the port adds nothing to the line.
  silent.device = "\\\\.\\COM21";
  EXPECT_EQ(DiagnosisLine(silent), "kelvo: COM21: opened, but no Kelvo answered");

  // The Win32 backend tells its cause in words only.
  const FailedBackend busy(OpenStep::None, 0, "in use by another program");
  EXPECT_EQ(DiagnoseOpenFailure(busy, *view, "COM3", "").problem, PortProblem::Busy);
  const FailedBackend other(OpenStep::None, 0, "The semaphore timeout period has expired.");
  EXPECT_EQ(DiagnosisLine(DiagnoseOpenFailure(other, *view, "COM3", "")),
            "kelvo: COM3: cannot be used: The semaphore timeout period has expired.");
}

}  // namespace
}  // namespace kelvo
