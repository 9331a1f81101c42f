// `kelvo` run against kelvo-sim on a real pty: the program started in the
// background with its output read while it runs (so that a signal can be sent
// at a chosen point), the packets a simulator received, and the fixture.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "sim_harness.h"
#include "sim_test.h"

extern char** environ;

namespace kelvo::test {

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

// The packets the simulator received (its trace without comment lines).
inline std::vector<std::string> Packets(const std::string& tracePath) {
  std::vector<std::string> packets;
  for (const std::string& l : ReadLines(tracePath))
    if (!l.empty() && l[0] != '#') packets.push_back(l);
  return packets;
}

struct CliE2E : SimTest {
  CliE2E() : SimTest("kelvo-e2e-cli") {}
  ~CliE2E() override { unsetenv("KELVO_PORT"); }
};

inline std::string Canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }

}  // namespace kelvo::test
