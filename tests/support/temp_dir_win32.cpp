// A fresh folder under the temporary folder, on Windows (POSIX: mkdtemp in
// sim_harness.cpp).
#include <windows.h>

#include <filesystem>

#include "sim_harness.h"

namespace kelvo::test {

std::string MakeTempDir(const std::string& prefix) {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  const unsigned long seed = GetCurrentProcessId() * 65599ul + GetTickCount();
  for (unsigned long i = 0; i < 1000; ++i) {
    const std::filesystem::path dir = base / (prefix + std::to_string(seed + i));
    if (CreateDirectoryW(dir.wstring().c_str(), nullptr)) return dir.string();
  }
  return {};
}

}  // namespace kelvo::test
