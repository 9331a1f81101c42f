/*
 * Starts the real programs with posix_spawn and gathers their output and exit status. A child
 * takes its settings folder from this process's environment, so a TempConfigHome has to exist
 * before the spawn and outlive the child. The simulator is followed line by line through a pipe, a
 * foreground run is read to the end of both its streams, and a background run writes to files that
 * can be read at any moment. Exit statuses follow the shell's rule: the program's own code, or 128
 * plus the signal, so 143 after SIGTERM (15).
 */
#include "sim_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

extern char** environ;

namespace kelvo::test {

std::string BinPath(const std::string& program) { return std::string(KELVO_BIN_DIR) + "/" + program; }

std::string MakeTempDir(const std::string& prefix) {
  // mkdtemp overwrites the six X's in place, so it needs a writable buffer of our own. An empty
  // result means that no folder was made.
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  char* made = mkdtemp(tmpl.data());
  return made ? std::string(made) : std::string();
}

TempConfigHome::TempConfigHome() {
  path_ = MakeTempDir("kelvo-xdg-");
  if (const char* prev = std::getenv("XDG_CONFIG_HOME")) {
    // Kept apart from the value, so that a variable set to an empty string is put back as such and
    // one that was not set is unset again.
    hadPrevious_ = true;
    previous_ = prev;
  }
  setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
}

TempConfigHome::~TempConfigHome() {
  if (hadPrevious_) {
    setenv("XDG_CONFIG_HOME", previous_.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Leaves ready_ false when the pipe, the spawn or one of the port lines fails, so callers check
// ready() before using link() or device(). A simulator that started but printed too few lines
// still has its pid here and is stopped by the destructor.
SimProcess::SimProcess(std::vector<std::string> args, int units) {
  int pipeFds[2];
  // Close-on-exec keeps these ends out of other children; a stray copy of the write end would hold
  // back end of file. The copy that adddup2 makes as descriptor 1 does survive the exec.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  const std::string program = BinPath("kelvo-sim");
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, the simulator's exit ends the pipe and NextPort stops at
  // once instead of running into its timeout.
  close(pipeFds[1]);
  pid_ = pid;
  outFd_ = pipeFds[0];
  if (pid_ < 0) return;
  for (int i = 0; i < units; ++i)
    if (!NextPort(10000)) return;
  link_ = ports_.front().link;
  device_ = ports_.front().device;
  ready_ = true;
}

std::optional<SimPort> SimProcess::NextPort(int timeoutMs) {
  // A byte at a time, so that nothing of a later line is taken early.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (outFd_ >= 0 && std::chrono::steady_clock::now() < deadline) {
    struct pollfd pfd {outFd_, POLLIN, 0};
    // Polls in slices of 100 ms so that the deadline is looked at again even when nothing arrives.
    if (poll(&pfd, 1, 100) <= 0) continue;
    char c;
    if (read(outFd_, &c, 1) != 1) break;
    if (c != '\n') {
      line += c;
      continue;
    }
    // Splits at the last space, so a link path may itself hold spaces: "/tmp/a b /dev/pts/4" gives
    // the link "/tmp/a b" and the device "/dev/pts/4".
    const auto space = line.rfind(' ');
    if (space == std::string::npos) break;
    ports_.push_back({line.substr(0, space), line.substr(space + 1)});
    return ports_.back();
  }
  return std::nullopt;
}

int SimProcess::Wait(int timeoutMs) {
  if (pid_ < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // The pid is given up once the child is reaped, since the system may reuse it; Stop and the
      // destructor then send no signal to a stranger. A later Wait returns -1 immediately.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

void SimProcess::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Three seconds are allowed for an orderly end after SIGTERM. The pid is checked too because
    // -1 from Wait alone does not show that the child is still there.
    if (Wait(3000) < 0 && pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
}

SimProcess::~SimProcess() {
  Stop();
  if (outFd_ >= 0) close(outFd_);
}

namespace {

void Drain(int fd, std::string& into) {
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) into.append(buf, static_cast<size_t>(n));
}

}  // namespace

// The exit code stays -1 when the pipes or the spawn fail, which no ended program can yield.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input, const std::string& workDir) {
  RunResult result;
  int outPipe[2], errPipe[2], inPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC) || pipe2(inPipe, O_CLOEXEC)) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  std::vector<std::string> all = args;
  std::vector<char*> argv;
  std::string prog = program;
  argv.push_back(prog.data());
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends; while it held the write ends, the reads below would never
  // meet end of file.
  close(outPipe[1]);
  close(errPipe[1]);
  close(inPipe[0]);
  if (rc != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    close(inPipe[1]);
    return result;
  }
  if (!input.empty()) {
    if (write(inPipe[1], input.data(), input.size()) < 0) {
    }
  }
  // Closing gives the child end of file on standard input, at once when the input is empty.
  close(inPipe[1]);
  struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  // Both streams are served in one loop, because a child blocked on a full error pipe would never
  // finish its standard output.
  while (open > 0) {
    if (poll(fds, 2, 1000) < 0) break;
    for (auto& f : fds) {
      // A closed pipe with nothing left reports only POLLHUP, so that must lead to the read that
      // returns 0.
      if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      const ssize_t n = read(f.fd, buf, sizeof buf);
      if (n > 0) {
        (f.fd == outPipe[0] ? result.out : result.err).append(buf, static_cast<size_t>(n));
      } else {
        close(f.fd);
        // poll skips negative descriptors, so the finished stream is left out while the other goes
        // on.
        f.fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  (void)Drain;
  return result;
}

RunResult RunKelvo(const std::vector<std::string>& args, const std::string& workDir) {
  return RunProgram(BinPath("kelvo"), args, {}, workDir);
}

std::vector<RunResult> RunKelvoTogether(const std::vector<std::vector<std::string>>& runs,
                                        const std::string& workDir) {
  std::vector<std::future<RunResult>> running;
  for (const auto& args : runs) running.push_back(std::async(std::launch::async, RunKelvo, args, workDir));
  std::vector<RunResult> results;
  // Collected in list order, whichever run ends first.
  for (auto& r : running) results.push_back(r.get());
  return results;
}

BackgroundKelvo::BackgroundKelvo(const std::string& folder, std::vector<std::string> args,
                                 const std::string& name)
    : out_(folder + "/" + name + ".out"), err_(folder + "/" + name + ".err") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order added: the output files are opened before the change of folder,
  // so a relative folder still resolves against the caller's.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::string program = BinPath("kelvo");
  std::vector<char*> argv = {program.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

BackgroundKelvo::~BackgroundKelvo() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void BackgroundKelvo::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

int BackgroundKelvo::Wait(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      killedBySignal_ = WIFSIGNALED(status);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

std::string BackgroundKelvo::Output() const { return ReadFileBytes(out_) + ReadFileBytes(err_); }
std::string BackgroundKelvo::Out() const { return ReadFileBytes(out_); }
std::string BackgroundKelvo::Err() const { return ReadFileBytes(err_); }

// The deadline is tested before the condition, so a timeout of 0 returns false without calling
// ready.
bool WaitUntil(const std::function<bool()>& ready, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace kelvo::test
