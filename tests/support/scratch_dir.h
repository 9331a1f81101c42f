// A fresh folder for the files of one test, made the current folder while
// it lives; afterwards the earlier current folder is back and the folder is
// removed.
#pragma once

#include <filesystem>
#include <string>

#include "sim_harness.h"

namespace kelvo::test {

class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix = "kelvo-test")
      : path_(std::filesystem::canonical(MakeTempDir(prefix)).string()),
        previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The folder's full path, without links.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::filesystem::path previous_;
};

}  // namespace kelvo::test
