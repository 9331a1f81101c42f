#include "platform/win32_serial.h"

#include <cstdlib>

#include "platform/win32_text.h"

namespace kelvo {

bool IsPortGoneError(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:         // the usual one for an unplugged USB serial device
    case ERROR_BAD_COMMAND:           // the device no longer recognises the request
    case ERROR_OPERATION_ABORTED:     // the driver cancelled the request as the device left
    case ERROR_GEN_FAILURE:           // the device stopped functioning
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_NOT_READY:             // a hung-up line (Wine: a pty whose other end closed)
      return true;
    default:
      return false;
  }
}

Win32SerialBackend::Win32SerialBackend(PortResolver resolver) : resolver_(std::move(resolver)) {}

Win32SerialBackend::~Win32SerialBackend() { Close(); }

std::string OpenFailureText(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return "in use by another program";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "not present";
    default:
      return win32::SystemErrorText(error);
  }
}

std::string Win32SerialBackend::OpenFailure() const {
  return openFailed_ ? OpenFailureText(lastError_) : std::string();
}

bool Win32SerialBackend::Open(const std::string& portName) {
  Close();
  openFailed_ = true;
  std::optional<std::string> path = portName.rfind("\\\\.\\", 0) == 0
                                        ? std::optional<std::string>(portName)
                                        : resolver_(portName);
  if (!path) {
    lastError_ = ERROR_FILE_NOT_FOUND;
    return false;
  }
  // Not shared, an existing device only, no overlapped I/O.
  HANDLE h = CreateFileW(win32::Widen(*path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    lastError_ = GetLastError();
    return false;
  }
  SetupComm(h, kInQueue, kOutQueue);
  haveSavedTimeouts_ = GetCommTimeouts(h, &savedTimeouts_) != 0;
  savedState_ = DCB{};
  savedState_.DCBlength = sizeof(DCB);
  haveSavedState_ = GetCommState(h, &savedState_) != 0;
  handle_ = h;
  lost_ = false;
  lastError_ = 0;
  openFailed_ = false;
  path_ = *path;
  timeouts_ = GetTimeouts();
  return true;
}

void Win32SerialBackend::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  if (!lost_) {
    if (haveSavedState_) SetCommState(handle_, &savedState_);
    if (haveSavedTimeouts_) SetCommTimeouts(handle_, &savedTimeouts_);
  }
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  lost_ = false;
  haveSavedState_ = false;
  haveSavedTimeouts_ = false;
}

CommTimeouts Win32SerialBackend::GetTimeouts() {
  COMMTIMEOUTS t{};
  if (handle_ == INVALID_HANDLE_VALUE || lost_ || !GetCommTimeouts(handle_, &t)) return timeouts_;
  return CommTimeouts{t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                      t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant};
}

void Win32SerialBackend::SetTimeouts(const CommTimeouts& timeouts) {
  timeouts_ = timeouts;
  if (handle_ == INVALID_HANDLE_VALUE || lost_) return;
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = timeouts.readIntervalTimeout;
  t.ReadTotalTimeoutMultiplier = timeouts.readTotalTimeoutMultiplier;
  t.ReadTotalTimeoutConstant = timeouts.readTotalTimeoutConstant;
  t.WriteTotalTimeoutMultiplier = timeouts.writeTotalTimeoutMultiplier;
  t.WriteTotalTimeoutConstant = timeouts.writeTotalTimeoutConstant;
  SetCommTimeouts(handle_, &t);
}

void Win32SerialBackend::SetLineSettings(const std::string& mode) {
  if (handle_ == INVALID_HANDLE_VALUE || lost_) return;
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  if (!GetCommState(handle_, &dcb)) return;
  const long rate = std::strtol(mode.c_str(), nullptr, 10);
  if (rate > 0) dcb.BaudRate = static_cast<DWORD>(rate);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  // No flow control of either kind; DTR and RTS stay up, as on POSIX.
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  // A line error must not cancel reads until it is cleared.
  dcb.fAbortOnError = FALSE;
  SetCommState(handle_, &dcb);
}

void Win32SerialBackend::NoteError(DWORD error) {
  if (IsPortGoneError(error)) {
    lost_ = true;
    lastError_ = error;
    return;
  }
  // Anything else (a line error) is cleared so that the next request runs.
  DWORD errors = 0;
  ClearCommError(handle_, &errors, nullptr);
}

size_t Win32SerialBackend::Read(uint8_t* buffer, size_t count) {
  const uint64_t totalMs = static_cast<uint64_t>(timeouts_.readTotalTimeoutMultiplier) * count +
                           timeouts_.readTotalTimeoutConstant;
  // A gone device answers nothing, but still takes its time, so that callers
  // polling a dead port do not spin.
  const DWORD deadPortWait = static_cast<DWORD>(totalMs > 0 ? totalMs : 1);
  if (handle_ == INVALID_HANDLE_VALUE || lost_) {
    ::Sleep(deadPortWait);
    return 0;
  }
  DWORD got = 0;
  if (!ReadFile(handle_, buffer, static_cast<DWORD>(count), &got, nullptr)) {
    NoteError(GetLastError());
    if (lost_ && got == 0) ::Sleep(deadPortWait);
  }
  return got;
}

size_t Win32SerialBackend::Write(const uint8_t* bytes, size_t count) {
  if (handle_ == INVALID_HANDLE_VALUE || lost_) return 0;
  DWORD done = 0;
  if (!WriteFile(handle_, bytes, static_cast<DWORD>(count), &done, nullptr)) NoteError(GetLastError());
  return done;
}

void Win32SerialBackend::PurgeReceiveAbort() {
  if (handle_ == INVALID_HANDLE_VALUE || lost_) return;
  PurgeComm(handle_, PURGE_RXABORT);
}

}  // namespace kelvo
