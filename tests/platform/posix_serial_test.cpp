// The POSIX serial backend's record of a failed open: the step and the
// error, on a pty and on plain files.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "ports/port_diagnosis.h"
#include "platform/posix_serial.h"
#include "ports/com_map.h"
#include "sim_harness.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// The real backend on a pty and on plain files: the step and error it keeps.
TEST(PosixOpenFailure, RecordsTheStepAndError) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string pty = ptsname(master);
  const std::string dir = test::MakeTempDir("kelvo-open-");
  std::ofstream(dir + "/plain") << "x";

  PosixSerialBackend backend([](const std::string&) { return std::nullopt; });
  EXPECT_FALSE(backend.Open("COM7"));
  EXPECT_EQ(backend.FailedStep(), OpenStep::Resolve);
  EXPECT_EQ(backend.OpenFailure(), "not present");

  EXPECT_FALSE(backend.Open(dir + "/missing"));
  EXPECT_EQ(backend.FailedStep(), OpenStep::Open);
  EXPECT_EQ(backend.OpenErrno(), ENOENT);

  EXPECT_FALSE(backend.Open(dir + "/plain"));
  EXPECT_EQ(backend.OpenErrno(), ENOTTY);
  EXPECT_EQ(backend.OpenFailure(), "not a serial port");

  PosixSerialBackend holder{ComMapResolver()};
  ASSERT_TRUE(holder.Open(pty));
  holder.SetLineSettings("460800,N,8,1");
  EXPECT_EQ(holder.FailedStep(), OpenStep::None);
  EXPECT_EQ(holder.OpenFailure(), "");
  // The second opener is refused at the open (exclusive tty) or, for a
  // user that may pass that, at the lock: busy either way.
  EXPECT_FALSE(backend.Open(pty));
  const auto view = MakeSystemView();
  EXPECT_EQ(DiagnoseOpenFailure(backend, *view, "COM7", pty).problem, PortProblem::Busy);
  EXPECT_EQ(backend.OpenFailure(), "in use by another program");

  // A rate outside the termios table is refused, though the port stays open.
  holder.SetLineSettings("12345,N,8,1");
  EXPECT_EQ(holder.FailedStep(), OpenStep::SetRate);
  EXPECT_TRUE(holder.IsOpen());
  // The next open starts with a clean record.
  holder.Close();
  ASSERT_TRUE(backend.Open(pty));
  EXPECT_EQ(backend.FailedStep(), OpenStep::None);
  backend.Close();
  close(master);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kelvo
