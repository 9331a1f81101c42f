/*
 * Starts another program without a shell, waits for it under a time limit while collecting its
 * error output, and hands URLs and files to the Windows shell to open. Run has FindWindowsProgram
 * turn the name into a path from the folders gathered here, then sets up inheritable handles,
 * creates the process and polls it. While the child runs, each poll drains the pipe, pumps
 * messages and checks the stop flag and the clock. A program that is not found or cannot start
 * returns before any polling.
 */
#include <atomic>
#include "platform/win32_programs.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "platform/win32_text.h"
#include "platform/windows_command_line.h"

namespace kelvo {
namespace {

std::string OwnFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A full buffer means the path was cut off, so only n below the size is accepted; otherwise
    // the buffer doubles (260, 520, ...) and the call is repeated.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::string() : win32::Narrow(path.substr(0, slash));
}

std::string PathVariable() {
  // With no buffer the call returns the size including the closing zero, and the second call the
  // length without it: for "C:\A" n is 5 and got is 4, so the resize drops the zero.
  const DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(L"PATH", value.data(), n);
  value.resize(got);
  return win32::Narrow(value);
}

// %ProgramFiles% and %ProgramFiles(x86)%, where installers put programs.
std::vector<std::string> ProgramFolders() {
  std::vector<std::string> folders;
  for (const wchar_t* variable : {L"ProgramFiles", L"ProgramFiles(x86)"}) {
    const DWORD n = GetEnvironmentVariableW(variable, nullptr, 0);
    if (n == 0) continue;
    std::wstring value(n, L'\0');
    value.resize(GetEnvironmentVariableW(variable, value.data(), n));
    const std::string folder = win32::Narrow(value);
    // In a 32-bit process on 64-bit Windows both variables name the same folder, which is listed
    // once.
    if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  return folders;
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win32::Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Moves whatever the pipe holds now into `to`, without blocking.
void Drain(HANDLE pipe, std::string& to) {
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) return;
    char buffer[4096];
    DWORD got = 0;
    // Asking for no more than the peek reported keeps ReadFile from waiting for a child that is
    // silent but still running.
    if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) ||
        got == 0)
      return;
    to.append(buffer, got);
  }
}

// Closes the handles it holds when it goes.
struct Handle {
  HANDLE h = nullptr;
  ~Handle() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

ProgramOutcome Win32ProgramRunner::Run(const std::string& program, const std::vector<std::string>& args,
                                       int timeoutMs, MessagePump& pump, const std::atomic<bool>& stop) {
  ProgramOutcome outcome;
  const std::optional<std::string> found = FindWindowsProgram(program, OwnFolder(), PathVariable(), IsFile, ProgramFolders());
  if (!found) {
    outcome.status = ProgramOutcome::Status::NotFound;
    return outcome;
  }

  // The child's input and output go to NUL; its error stream comes back
  // through a pipe whose reading end stays here.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle nul{CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         OPEN_EXISTING, 0, nullptr)};
  Handle errRead, errWrite;
  if (nul.h == INVALID_HANDLE_VALUE || !CreatePipe(&errRead.h, &errWrite.h, &inherit, 0) ||
      !SetHandleInformation(errRead.h, HANDLE_FLAG_INHERIT, 0)) {
    outcome.status = ProgramOutcome::Status::FailedToStart;
    outcome.errorOutput = win32::SystemErrorText(GetLastError());
    return outcome;
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul.h;
  startup.hStdOutput = nul.h;
  startup.hStdError = errWrite.h;
  std::wstring commandLine = win32::Widen(WindowsCommandLine(*found, args));
  PROCESS_INFORMATION process{};
  // The found path is given as the application name, so Windows does no search of its own. The
  // command line must be a writable buffer, since CreateProcessW may change it, and handle
  // inheritance must be on for the three standard handles to reach the child.
  if (!CreateProcessW(win32::Widen(*found).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    outcome.status = ProgramOutcome::Status::FailedToStart;
    outcome.errorOutput = win32::SystemErrorText(GetLastError());
    return outcome;
  }
  Handle processHandle{process.hProcess};
  Handle threadHandle{process.hThread};
  CloseHandle(errWrite.h);  // only the child writes now; its end closes the pipe
  // Cleared so that the destructor does not close the same handle a second time.
  errWrite.h = nullptr;

  const ULONGLONG start = GetTickCount64();
  for (;;) {
    const DWORD wait = WaitForSingleObject(process.hProcess, 20);
    // Drained before the wait result is examined, so the last output of a child that has just
    // ended is still collected. Draining on every round also keeps a talkative child from blocking
    // on a full pipe.
    Drain(errRead.h, outcome.errorOutput);
    if (wait != WAIT_TIMEOUT) break;
    pump.PumpMessages();
    // The limit is checked once per round, so the child may overrun it slightly. A negative
    // timeoutMs becomes a huge unsigned value and in effect sets no limit.
    if (stop || GetTickCount64() - start > static_cast<ULONGLONG>(timeoutMs)) {
      // Ended and waited for, so that it writes nothing after it was given up.
      TerminateProcess(process.hProcess, 1);
      WaitForSingleObject(process.hProcess, 5000);
      Drain(errRead.h, outcome.errorOutput);
      outcome.status = stop ? ProgramOutcome::Status::Stopped : ProgramOutcome::Status::TimedOut;
      return outcome;
    }
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  // An unhandled exception ends a process with its NTSTATUS (0xC0000005 ...).
  if ((exitCode & 0xC0000000u) == 0xC0000000u) {
    outcome.status = ProgramOutcome::Status::Crashed;
    outcome.exitCode = static_cast<int>(exitCode);
    return outcome;
  }
  outcome.status = ProgramOutcome::Status::Exited;
  outcome.exitCode = static_cast<int>(exitCode);
  return outcome;
}

namespace {

// True means the shell accepted the target; nothing here waits for the program that opens it.
bool ShellOpen(const std::string& target) {
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", win32::Widen(target).c_str(), nullptr, nullptr,
                                         SW_SHOWNORMAL);
  // Values above 32 mean success.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace

bool ShellDesktopOpener::OpenUrl(const std::string& url) { return ShellOpen(url); }

bool ShellDesktopOpener::OpenFile(const std::string& path) { return ShellOpen(path); }

}  // namespace kelvo
