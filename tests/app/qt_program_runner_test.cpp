// Programs started side by side by the window's runner: the second one's
// outcome must be the true one even when it started and ended while the
// first one's wait was pumping the event loop.
#include <sys/stat.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app_fixture.h"
#include "sim_harness.h"
#include "app/qt/qt_program_runner.h"

namespace kelvo::app::test {
namespace {

class EventLoopPump : public MessagePump {
 public:
  void PumpMessages() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
};

struct SecondProgram {
  const char* what;
  std::vector<std::string> command;  // program, then its arguments
  ProgramOutcome::Status status;
  int exitCode;
  bool errorText;  // something on its error stream
};

TEST(QtProgramRunnerTest, TheSecondProgramsOutcomeSurvivesTheFirstOnesWait) {
  EnsureApplication();
  const std::string folder = kelvo::test::MakeTempDir("kelvo-runner");
  const std::string notExecutable = folder + "/not-executable";
  std::ofstream(notExecutable) << "#!/bin/sh\n";
  ::chmod(notExecutable.c_str(), 0644);

  const SecondProgram cases[] = {
      {"succeeds", {"true"}, ProgramOutcome::Status::Exited, 0, false},
      {"fails with an exit code and a message", {"ls", folder + "/missing"}, ProgramOutcome::Status::Exited, 2,
       true},
      {"cannot be started", {notExecutable}, ProgramOutcome::Status::FailedToStart, -1, true},
  };
  for (const SecondProgram& c : cases) {
    SCOPED_TRACE(c.what);
    QtProgramRunner runner;
    EventLoopPump pump;
    auto first = runner.Start("sleep", {"0.5"});
    auto second = runner.Start(c.command.front(), {c.command.begin() + 1, c.command.end()});
    // The first wait pumps long enough for the second program to end.
    const std::atomic<bool> goOn{false};
    EXPECT_EQ(first->Wait(10000, pump, goOn).status, ProgramOutcome::Status::Exited);
    const ProgramOutcome outcome = second->Wait(10000, pump, goOn);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(!outcome.errorOutput.empty(), c.errorText) << outcome.errorOutput;
  }
  std::filesystem::remove_all(folder);
}

// A stop asked for while programs run (here by the pump, as Cancel or Ctrl-C
// asks) ends the one waited for at once (Stopped) and, when dropped, the
// other; both are waited for, so neither writes anything afterwards.
TEST(QtProgramRunnerTest, AStopEndsTheProgramsAndWaitsForThem) {
  EnsureApplication();
  const std::string folder = kelvo::test::MakeTempDir("kelvo-runner-stop");
  class StoppingPump : public MessagePump {
   public:
    void PumpMessages() override {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      stop = ++count >= 5;
    }
    int count = 0;
    std::atomic<bool> stop{false};
  } pump;
  QtProgramRunner runner;
  const std::string late = "sleep 1; echo late > ";
  auto waited = runner.Start("sh", {"-c", late + folder + "/waited"});
  auto dropped = runner.Start("sh", {"-c", late + folder + "/dropped"});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(waited->Wait(20000, pump, pump.stop).status, ProgramOutcome::Status::Stopped);
  dropped.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(800));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(std::filesystem::exists(folder + "/waited"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/dropped"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kelvo::app::test
