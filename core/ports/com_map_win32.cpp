// The COM map on Windows: the serial ports the system lists under
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM, one value per port whose
// data is the port name (COM3). The folders of ComMapRoots do not apply; its
// registryKey names another key to read (under HKEY_CURRENT_USER).
#include <windows.h>

#include <map>

#include "ports/com_map.h"
#include "platform/win32_text.h"

namespace kelvo {
namespace {

// Values whose name or data does not fit in this many characters end the
// enumeration, as any other enumeration failure does.
constexpr DWORD kValueChars = 64;

std::string DevicePath(int number) { return "\\\\.\\COM" + std::to_string(number); }

}  // namespace

std::optional<std::vector<ComPort>> ReadComMap(const ComMapRoots& roots) {
  HKEY key = nullptr;
  const LONG opened =
      roots.registryKey.empty()
          ? RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key)
          : RegOpenKeyExW(HKEY_CURRENT_USER, win32::Widen(roots.registryKey).c_str(), 0, KEY_QUERY_VALUE, &key);
  // The system makes the key with the first serial port it finds: none yet is
  // an empty list, not a failure.
  if (opened == ERROR_FILE_NOT_FOUND) return std::vector<ComPort>{};
  if (opened != ERROR_SUCCESS) return std::nullopt;
  std::map<int, std::string> ports;
  for (DWORD index = 0;; ++index) {
    wchar_t name[kValueChars];
    wchar_t data[kValueChars + 1] = {};
    DWORD nameChars = kValueChars;
    DWORD dataBytes = kValueChars * sizeof(wchar_t);
    DWORD type = 0;
    if (RegEnumValueW(key, index, name, &nameChars, nullptr, &type, reinterpret_cast<BYTE*>(data),
                      &dataBytes) != ERROR_SUCCESS)
      break;
    if (type != REG_SZ) continue;
    data[dataBytes / sizeof(wchar_t)] = L'\0';  // the data need not end in a zero
    const int number = ComNumber(win32::Narrow(data));
    if (number != 0) ports.emplace(number, DevicePath(number));
  }
  RegCloseKey(key);
  std::vector<ComPort> result;
  result.reserve(ports.size());
  for (auto& [number, device] : ports) result.push_back({number, device});
  return result;
}

// Windows opens \\.\COM<n> whether or not the registry lists the port (some
// drivers do not), so any COM<n> resolves; a port that is not there fails
// when it is opened.
std::optional<std::string> ResolveComPort(const std::string& name, const ComMapRoots&) {
  const int number = ComNumber(name);
  if (number == 0) return std::nullopt;
  return DevicePath(number);
}

}  // namespace kelvo
