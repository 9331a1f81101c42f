/*
 * Works on the user's real settings key and keeps everything else under one registry key per test,
 * which holds both the saved copy of the settings and the port map. Construction saves the
 * settings and then clears them; destruction clears what the test wrote, restores the copy and
 * drops the test's key. The settings key is shared by all processes of the user, so only one such
 * object may be alive at a time.
 */
#include <windows.h>
#undef AddPort  // winspool.h names its AddPortW so

#include <filesystem>
#include <system_error>

#include "platform/win32_text.h"
#include "sim_harness.h"
#include "test_home.h"

namespace kelvo::app::test {
namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\Varnhold";

// Only the last path component is used, since backslashes of a full path would be taken as key
// separators: C:\Temp\kelvo-home-1 gives Software\KelvoTest\kelvo-home-1.
std::wstring TestKey(const std::string& path) {
  // One key per test, named after its scratch folder.
  return L"Software\\KelvoTest\\" + win32::Widen(std::filesystem::path(path).filename().string());
}

bool KeyExists(const std::wstring& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// Copies HKCU\from with everything under it to HKCU\to.
void CopyKey(const std::wstring& from, const std::wstring& to) {
  HKEY source = nullptr, target = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, from.c_str(), 0, KEY_READ, &source) != ERROR_SUCCESS) return;
  // Creates missing parent keys too, so the nested target needs no preparation.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, to.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target, nullptr) ==
      ERROR_SUCCESS) {
    RegCopyTreeW(source, nullptr, target);
    RegCloseKey(target);
  }
  RegCloseKey(source);
}

}  // namespace

TestHome::TestHome() : path_(kelvo::test::MakeTempDir("kelvo-home-")) {
  saved_ = win32::Narrow(TestKey(path_)) + "\\saved-settings";
  // The user's settings stay as they were: copied away now, put back after.
  if (KeyExists(kSettingsKey)) {
    hadPrevious_ = true;
    CopyKey(kSettingsKey, win32::Widen(saved_));
  }
  // Must follow the copy. It removes the key with its subkeys, so the window starts without stored
  // values.
  RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
  HKEY ports = nullptr;
  // The map starts empty but present, because AddPort and RemovePort only open this key and return
  // quietly when it is absent. Roots() can be called here as it needs only path_.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, win32::Widen(Roots().registryKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &ports, nullptr) == ERROR_SUCCESS)
    RegCloseKey(ports);
}

TestHome::~TestHome() {
  // Cleared first, as copying over the key would leave values the test had added.
  RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
  // Has to come before the next deletion, since the saved copy lies under the test's key.
  if (hadPrevious_) CopyKey(win32::Widen(saved_), kSettingsKey);
  RegDeleteTreeW(HKEY_CURRENT_USER, TestKey(path_).c_str());
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TestHome::File(const std::string& name) const {
  return (std::filesystem::path(path_) / name).make_preferred().string();
}

ComMapRoots TestHome::Roots() const {
  ComMapRoots roots;
  roots.registryKey = win32::Narrow(TestKey(path_)) + "\\SERIALCOMM";
  return roots;
}

std::string TestHome::MapFolder() const { return {}; }

void TestHome::AddPort(int number, const std::string&) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, win32::Widen(Roots().registryKey).c_str(), 0, KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS)
    return;
  const std::wstring name = L"\\Device\\KelvoTest" + std::to_wstring(number);
  const std::wstring data = L"COM" + std::to_wstring(number);
  // The size is in bytes and counts the terminating null: COM3 takes (4 + 1) * 2 = 10. Adding the
  // same number again overwrites its value, as the name depends on the number alone.
  RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

void TestHome::RemovePort(int number) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, win32::Widen(Roots().registryKey).c_str(), 0, KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS)
    return;
  RegDeleteValueW(key, (L"\\Device\\KelvoTest" + std::to_wstring(number)).c_str());
  RegCloseKey(key);
}

std::string TestHome::PortDevice(int number) const { return "\\\\.\\COM" + std::to_string(number); }

bool TestHome::SettingsStored() const {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Varnhold\\DRIMOFWUP", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  DWORD values = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(key);
  // A key without values counts as not stored; a failed query leaves the count at 0 and gives the
  // same answer.
  return values > 0;
}

std::string TestHome::StoredSettingsText() const {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Varnhold\\DRIMOFWUP", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return {};
  std::string text;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    // Reset on each pass, because the call replaces the buffer size with the length of the name,
    // without its null.
    DWORD nameChars = 256;
    DWORD type = 0;
    BYTE data[1024] = {};
    // Holds back one wchar_t of the zeroed buffer, so text stored without a terminator still ends:
    // at most 1022 of the 1024 bytes are filled.
    DWORD bytes = sizeof data - sizeof(wchar_t);
    if (RegEnumValueW(key, index, name, &nameChars, nullptr, &type, data, &bytes) != ERROR_SUCCESS) break;
    text += win32::Narrow(std::wstring(name, nameChars)) + "=";
    if (type == REG_SZ) {
      text += win32::Narrow(reinterpret_cast<const wchar_t*>(data));
    } else {
      // A string list, stored as REG_MULTI_SZ, shows as <type 7>.
      text += "<type " + std::to_string(type) + ">";
    }
    text += "\n";
  }
  RegCloseKey(key);
  return text;
}

}  // namespace kelvo::app::test
