// What one window test keeps to itself, on either platform:
// - a scratch folder (path()), removed afterwards;
// - the COM map the window reads: links COM<n> in a folder on Linux, the
//   values of a registry key of the test's own on Windows (Roots());
// - the settings store the window opens as the user's: on Linux a file under
//   the private XDG_CONFIG_HOME; on Windows the user's registry key
//   HKEY_CURRENT_USER\Software\Varnhold, copied away first and put back
//   afterwards.
#pragma once

#include <string>

#include "ports/com_map.h"

namespace kelvo::app::test {

class TestHome {
 public:
  TestHome();
  ~TestHome();
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  const std::string& path() const { return path_; }
  // A file of the scratch folder by its full path, as the window names files
  // (with backslashes on Windows).
  std::string File(const std::string& name) const;
  // The COM map of the window under test.
  ComMapRoots Roots() const;
  // COM<n> in the map; on Linux a link to `target`.
  void AddPort(int number, const std::string& target);
  void RemovePort(int number);
  // Where a port of the map leads as the port list shows it (its tooltip):
  // the link on Linux, \\.\COM<n> on Windows.
  std::string PortDevice(int number) const;
  // The Linux map folder (empty on Windows).
  std::string MapFolder() const;

  // Whether the window's settings have been written at all.
  bool SettingsStored() const;
  // What is stored, one "NAME=value\n" line per value as the store holds it
  // (on Linux the file itself; on Windows a REG_SZ value as its text, any
  // other type as "NAME=<type N>"), for comparing and looking for a value.
  std::string StoredSettingsText() const;

 private:
  std::string path_;
  std::string saved_;   // Windows: where the user's key was copied
  std::string previous_;
  bool hadPrevious_ = false;
};

}  // namespace kelvo::app::test
