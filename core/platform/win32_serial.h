// The serial port on Win32: CreateFileW on \\.\COM<n>, the line set from a
// DCB (8N1, no flow control), the five timeouts handed to SetCommTimeouts as
// they are, ReadFile and WriteFile without overlapped I/O. The driver's
// state found at open is put back at close. A port that goes away while open
// (USB unplug) reads as silent, as on POSIX: reads wait out their timeout and
// deliver 0 bytes, writes deliver nothing.
#pragma once

#include <windows.h>

#include <string>

#include "platform/platform_factory.h"

namespace kelvo {

class Win32SerialBackend : public SerialBackend {
 public:
  // Maps a port name to the device to open (the COM map's resolver,
  // ComMapResolver, or a test's own); a \\.\ name is opened as it is given.
  explicit Win32SerialBackend(PortResolver resolver);
  ~Win32SerialBackend() override;
  Win32SerialBackend(const Win32SerialBackend&) = delete;
  Win32SerialBackend& operator=(const Win32SerialBackend&) = delete;

  bool Open(const std::string& portName) override;
  void Close() override;
  CommTimeouts GetTimeouts() override;
  void SetTimeouts(const CommTimeouts& timeouts) override;
  void SetLineSettings(const std::string& mode) override;
  size_t Read(uint8_t* buffer, size_t count) override;
  size_t Write(const uint8_t* bytes, size_t count) override;
  void PurgeReceiveAbort() override;
  // OpenFailureText of the error that made the last Open fail.
  std::string OpenFailure() const override;

  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  // True once the device has gone away while open.
  bool Lost() const override { return lost_; }
  const std::string& DevicePath() const { return path_; }
  // GetLastError of the last open that failed, or of the failure that lost the port.
  DWORD LastError() const { return lastError_; }

  // The driver's queue sizes asked for with SetupComm: room for a whole
  // 8 KB block reply between two polls.
  static constexpr DWORD kInQueue = 16384;
  static constexpr DWORD kOutQueue = 4096;

 private:
  // After an error of ReadFile or WriteFile: marks the port lost when the
  // error says the device is gone.
  void NoteError(DWORD error);

  PortResolver resolver_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool lost_ = false;
  std::string path_;
  CommTimeouts timeouts_{};  // the last set, for the wait of a lost port
  COMMTIMEOUTS savedTimeouts_{};
  DCB savedState_{};
  bool haveSavedTimeouts_ = false;
  bool haveSavedState_ = false;
  DWORD lastError_ = 0;
  bool openFailed_ = false;
};

// The error codes of ReadFile and WriteFile that mean the device has gone.
bool IsPortGoneError(DWORD error);

// Why CreateFileW could not open a COM port, for the user: a port another
// program holds open is refused with ERROR_ACCESS_DENIED; a port that is not
// there gives ERROR_FILE_NOT_FOUND; anything else is the system's own text.
std::string OpenFailureText(DWORD error);

}  // namespace kelvo
