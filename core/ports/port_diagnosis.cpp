#include "ports/port_diagnosis.h"

#include "files/ascii_text.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kelvo {
namespace {

// "minicom (pid 1234)".
std::string ProcessName(const SystemView& view, const std::string& pid) {
  std::string name = view.ReadSmallFile("/proc/" + pid + "/comm").value_or("");
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return (name.empty() ? std::string("a process") : name) + " (pid " + pid + ")";
}

void Append(std::string& list, const std::string& item) {
  if (!list.empty()) list += ", ";
  list += item;
}

// The processes that hold a lock on the file (flock, as serial programs take
// it), from /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 00:1b:5 0 EOF"
// names the file by its file system's device (hex major:minor) and inode.
// Processes that wait for the lock ("1: -> FLOCK ...") do not hold it.
std::vector<std::string> LockHolders(const SystemView& view, const std::string& file) {
  const SystemView::Status st = view.Stat(file);
  std::vector<std::string> pids;
  if (!st.exists || st.inode == 0) return pids;
  char key[64];
  std::snprintf(key, sizeof key, "%02x:%02x:%llu", st.major, st.minor, st.inode);
  const std::string locks = view.ReadSmallFile("/proc/locks").value_or("");
  size_t start = 0;
  while (start < locks.size()) {
    size_t end = locks.find('\n', start);
    if (end == std::string::npos) end = locks.size();
    std::vector<std::string> fields;
    for (size_t at = start; at < end;) {
      const size_t from = locks.find_first_not_of(' ', at);
      if (from == std::string::npos || from >= end) break;
      size_t to = locks.find(' ', from);
      if (to == std::string::npos || to > end) to = end;
      fields.push_back(locks.substr(from, to - from));
      at = to;
    }
    start = end + 1;
    // id: class mode access pid dev:minor:inode start end
    if (fields.size() < 6 || fields[1] == "->") continue;
    if (fields[5] == key && AllDigits(fields[4])) pids.push_back(fields[4]);
  }
  return pids;
}

// For a pseudo-terminal's end /dev/pts/N: whether the process holds its
// master (the program at the port's other end, such as a simulator), told
// by the "tty-index:" line of the master's fdinfo.
bool HoldsMasterOf(const SystemView& view, const std::string& pid, const std::string& wanted) {
  const std::string prefix = "/dev/pts/";
  if (wanted.rfind(prefix, 0) != 0 || !AllDigits(wanted.substr(prefix.size()))) return false;
  const std::string index = wanted.substr(prefix.size());
  const std::string fdFolder = "/proc/" + pid + "/fd";
  for (const std::string& fd : view.List(fdFolder)) {
    const std::string target = view.ReadLink(fdFolder + "/" + fd);
    if (target != "/dev/ptmx" && target != "/dev/pts/ptmx") continue;
    const std::string info = view.ReadSmallFile("/proc/" + pid + "/fdinfo/" + fd).value_or("");
    const size_t at = info.find("tty-index:");
    if (at == std::string::npos) continue;
    const size_t from = info.find_first_not_of(" \t", at + 10);
    const size_t to = info.find_first_not_of("0123456789", from);
    if (from != std::string::npos && info.substr(from, to - from) == index) return true;
  }
  return false;
}

}  // namespace

std::string FindLockHolder(const SystemView& view, const std::string& device) {
  const std::string wanted = view.Canonical(device);
  if (wanted.empty()) return {};
  const std::string self = view.ReadLink("/proc/self");
  std::string holders;
  for (const std::string& pid : LockHolders(view, wanted))
    if (pid != self) Append(holders, ProcessName(view, pid));
  return holders;
}

std::string FindHolder(const SystemView& view, const std::string& device) {
  const std::string wanted = view.Canonical(device);
  if (wanted.empty()) return {};
  const std::string self = view.ReadLink("/proc/self");
  // The lock's holder is the one in the way, whoever else has the port open.
  std::string holders = FindLockHolder(view, wanted);
  if (!holders.empty()) return holders;
  for (const std::string& pid : view.List("/proc")) {
    if (!AllDigits(pid) || pid == self) continue;
    const std::string fdFolder = "/proc/" + pid + "/fd";
    bool holds = false;
    for (const std::string& fd : view.List(fdFolder)) {
      if (view.ReadLink(fdFolder + "/" + fd) == wanted) {
        holds = true;
        break;
      }
    }
    // The program at the other end of a pseudo-terminal keeps it open
    // without being in anyone's way.
    if (!holds || HoldsMasterOf(view, pid, wanted)) continue;
    Append(holders, ProcessName(view, pid));
  }
  return holders;
}

PortDiagnosis DiagnoseOpenFailure(const SerialBackend& backend, const SystemView& view,
                                  std::string port, std::string device) {
  PortDiagnosis d;
  d.port = std::move(port);
  d.device = std::move(device);
  const OpenStep step = backend.FailedStep();
  const int error = backend.OpenErrno();
  if (step == OpenStep::None) {
    // A backend that keeps no error number may still say the cause in words.
    const std::string words = backend.OpenFailure();
    if (words.empty()) return d;
    d.problem = words == kPortBusyText ? PortProblem::Busy : PortProblem::NotPresent;
    if (words != kPortBusyText && words != kPortNotPresentText) d.detail = words;
  } else {
    d.problem = ProblemOf(step, error);
    if (UnusualError(d.problem, step, error)) d.detail = OpenFailureCause(step, error);
  }
  if (d.problem == PortProblem::Busy && !d.device.empty()) d.holder = FindHolder(view, d.device);
  return d;
}

std::string DiagnosisLine(const PortDiagnosis& d) {
  std::string cause;
  switch (d.problem) {
    case PortProblem::None:
      return {};
    case PortProblem::NotPresent:
      cause = d.detail.empty() ? std::string(kPortNotPresentText) : "cannot be used: " + d.detail;
      break;
    case PortProblem::PermissionDenied:
      cause = "permission denied; fix: sudo usermod -aG dialout $USER, then log in again";
      break;
    case PortProblem::Busy:
      cause = kPortBusyText;
      if (!d.holder.empty()) cause += ": " + d.holder;
      break;
    case PortProblem::RateRefused:
      cause = "the port refuses the line rate; fix: choose another --baud";
      break;
    case PortProblem::NoAnswer:
      cause = "opened, but no Kelvo answered";
      break;
  }
  return "kelvo: " + PortWithDevice(d.port, d.device) + ": " + cause;
}

std::string PortWithDevice(const std::string& port, const std::string& device) {
  // Windows' own name of the port ("\\.\COM7") tells nothing more.
  if (device.empty() || device == port || device == "\\\\.\\" + port) return port;
  return port + " (" + device + ")";
}

}  // namespace kelvo
