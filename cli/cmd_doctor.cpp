// kelvo doctor on this machine: the real files, user, groups and programs.
#include "cli/cmd_doctor.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/command.h"
#include "cli/context.h"
#include "cli/doctor.h"
#include "cli/runner.h"

namespace kelvo::cli {
namespace {

// Answers the doctor checks' questions from the running machine and prints what they find.
// RunDoctor makes one MachineDoctorSystem, hands it to RunDoctorChecks through the DoctorSystem
// interface, then writes the report as one JSON object or as a line per finding and takes the exit
// status from it. An unreadable COM map becomes an empty list, and a program that is not found or
// cannot be started becomes nullopt, so the checks get a plain value to judge rather than an
// error.
class MachineDoctorSystem : public DoctorSystem {
 public:
  const SystemView& Files() const override { return *files_; }
  std::vector<ComPort> ComMap() const override { return ReadComMap().value_or(std::vector<ComPort>{}); }
  std::string ComMapFolder() const override { return DefaultComMapFolder(); }
  unsigned UserId() const override { return getuid(); }

  // Tries the passwd entry, then USER, then the number itself: uid 1000 with neither gives "1000".
  // An entry too long for buf makes getpwuid_r fail and takes the same way down. pw_name points
  // into buf, so it has to be copied into the returned string here.
  std::string UserName() const override {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr)
      return found->pw_name;
    const char* user = std::getenv("USER");
    return user != nullptr ? user : std::to_string(getuid());
  }

  // These are the groups the process runs with, not those of the group database, so a group added
  // since login does not show. The effective group goes in first because getgroups need not list
  // it; it may therefore appear twice.
  std::vector<unsigned> ProcessGroups() const override {
    std::vector<unsigned> result{static_cast<unsigned>(getegid())};
    const int n = getgroups(0, nullptr);
    if (n > 0) {
      std::vector<gid_t> groups(static_cast<size_t>(n));
      // A failure gives -1, for instance when the list has grown since it was counted; the loop
      // then adds nothing and the effective group stands alone.
      const int got = getgroups(n, groups.data());
      for (int i = 0; i < got; ++i) result.push_back(groups[static_cast<size_t>(i)]);
    }
    return result;
  }

  std::optional<std::string> FindProgram(const std::string& name) const override {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The <= lets an empty last entry count. With "/bin:" the second round has start 5, equal to
    // the size, and looks in "."; start then becomes 6 and the loop ends.
    while (start <= folders.size()) {
      size_t end = folders.find(':', start);
      if (end == std::string::npos) end = folders.size();
      const std::string folder = end > start ? folders.substr(start, end - start) : ".";
      const std::string candidate = folder + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return std::nullopt;
  }

  // Runs the program (no shell) with its output on a pipe; gives up after 5 s.
  std::optional<std::string> ProgramOutput(const std::string& path,
                                           const std::vector<std::string>& args) const override {
    int fds[2];
    // Both pipe ends close themselves at exec. The copies dup2 makes on stdout and stderr do not
    // inherit that flag, so those stay open in the program.
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    // The pointers borrow from path and args, which outlive the call. Filling the list before fork
    // spares the child any allocation.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      return std::nullopt;
    }
    if (pid == 0) {
      dup2(fds[1], STDOUT_FILENO);
      dup2(fds[1], STDERR_FILENO);
      // A program that reads its input gets end of file at once instead of waiting on the user's
      // terminal.
      const int null = open("/dev/null", O_RDONLY);
      if (null >= 0) dup2(null, STDIN_FILENO);
      execv(path.c_str(), argv.data());
      // Reached only when execv failed; 127 tells the parent so. _exit leaves alone the stdio
      // buffers copied from the parent, which exit would write a second time.
      _exit(127);
    }
    // While the parent held this end open, read would never report end of file.
    close(fds[1]);
    std::string output;
    // One deadline covers the whole run: the time left is worked out anew each round, so a program
    // that keeps trickling output cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool timedOut = false;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        timedOut = true;
        break;
      }
      struct pollfd pfd {fds[0], POLLIN, 0};
      const int r = poll(&pfd, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        timedOut = r == 0;
        break;
      }
      char buf[4096];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      // The size is tested before appending, so the text can reach 65535 + 4096 bytes. Beyond that
      // the output is still read but dropped, as a full pipe would block the program.
      if (output.size() < 65536) output.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    // The kill must come before waitpid, which would otherwise wait for a program that is still
    // running.
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Any other exit status still returns the output, even one that means failure. A program that
    // itself exits with 127 is taken as not started.
    if (timedOut || (WIFEXITED(status) && WEXITSTATUS(status) == 127)) return std::nullopt;
    return output;
  }

  std::string Environment(const std::string& name) const override {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
  }

  // The kernel's answer, which also knows access lists.
  bool MayReadWrite(const std::string& device) const override {
    return access(device.c_str(), R_OK | W_OK) == 0;
  }

 private:
  std::unique_ptr<SystemView> files_ = MakeSystemView();
};

}  // namespace

Plan RunDoctor(Context& ctx, const Arguments& args) {
  const bool json = ctx.options.json;  // a global option, taken before or after the command
  if (!args.Positional().empty()) return Usage(ctx, "takes no arguments");
  const MachineDoctorSystem machine;
  const DoctorReport report = RunDoctorChecks(machine);
  if (json) {
    std::fprintf(ctx.out, "%s\n", DoctorJson(report).c_str());
    ctx.JsonWritten();
  } else {
    const bool utf8 = UsesUtf8();
    for (const DoctorLine& line : report.lines)
      std::fprintf(ctx.out, "%s\n", DoctorLineText(line, utf8).c_str());
  }
  return report.ExitCode();
}

// The texts repeat by hand what the checks and DoctorJson do, so a changed check, key or exit rule
// has to be changed here too.
Command DoctorCommand() {
  return {
      .name = "doctor",
      .arguments = "[--json]",
      .help = "Checks what stands between you and a Kelvo on a serial port, one line each\n"
              "with a fix: the USB serial ports and your permission on them (group dialout,\n"
              "also when you were added but have not logged in again), ModemManager or\n"
              "brltty probing the ports, a port held by another program, the COM map\n"
              "folder's dangling links, GPSBabel and its version, a display for the window.\n"
              "Exits 0 when nothing stands in the way of using a device, 1 otherwise.",
      .options = {{.name = "--json", .help = "the same findings and the ports' facts as one JSON object", .global = true}},
      .manual = "Each line is marked with a check mark (passed) or a cross (failed). The USB\n"
                "serial ports are the links of the port folder, ttyACMk and ttyUSBk, never\n"
                "ttySk. ModemManager and brltty both probe new USB serial ports and disturb\n"
                "the device's protocol; the fix says how to stop them, or to have\n"
                "ModemManager ignore the device with a udev rule setting\n"
                "ID_MM_DEVICE_IGNORE. The program that holds a port is named from /proc.\n"
                "\n"
                "A dangling link, a missing GPSBabel or display are reported but do not\n"
                "count for the exit status.",
      .json = {{"ok", "whether nothing stands in the way"},
               {"checks", "one object per finding: check, ok, blocking, text and fix (when it failed)"},
               {"ports", "one object per port: com, path, device, and byId, usb, vendorId, productId, "
                         "manufacturer, product and serial where known"}},
      .document = Document::Own,
      .usage = UsageLine::Plain,
      .run = RunDoctor,
  };
}

}  // namespace kelvo::cli
