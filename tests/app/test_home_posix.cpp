/*
 * Redirects the user's configuration folder to a scratch folder, so that the port links and the
 * settings file both lie beneath it. The redirection holds for the whole process: build the object
 * before the window opens its settings, and keep one alive at a time.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <QSettings>
#include <QString>

#include "sim_harness.h"
#include "test_home.h"

namespace kelvo::app::test {

TestHome::TestHome() : path_(kelvo::test::MakeTempDir("kelvo-xdg-")) {
  if (const char* prev = std::getenv("XDG_CONFIG_HOME")) {
    hadPrevious_ = true;
    // Copied because the setenv below may invalidate the pointer from getenv.
    previous_ = prev;
  }
  setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
  // Qt works out its default paths once per process, so the variable alone would not move the
  // store for a later test.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(path_));
  std::filesystem::create_directories(path_ + "/dev");
  std::filesystem::create_directories(MapFolder());
}

TestHome::~TestHome() {
  // A variable that was unset must become unset again, which differs from being empty.
  if (hadPrevious_) {
    setenv("XDG_CONFIG_HOME", previous_.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string TestHome::File(const std::string& name) const {
  return (std::filesystem::path(path_) / name).make_preferred().string();
}

ComMapRoots TestHome::Roots() const {
  ComMapRoots roots;
  roots.mapFolder = MapFolder();
  roots.devFolder = path_ + "/dev";
  roots.sysTtyFolder = path_ + "/dev";
  return roots;
}

std::string TestHome::MapFolder() const { return path_ + "/Varnhold/serialcomm"; }

void TestHome::AddPort(int number, const std::string& target) {
  // The target need not exist, but a second link for the same number throws.
  std::filesystem::create_symlink(target, PortDevice(number));
}

void TestHome::RemovePort(int number) { std::filesystem::remove(PortDevice(number)); }

std::string TestHome::PortDevice(int number) const { return MapFolder() + "/COM" + std::to_string(number); }

bool TestHome::SettingsStored() const { return std::filesystem::exists(path_ + "/Varnhold/DRIMOFWUP.conf"); }

std::string TestHome::StoredSettingsText() const {
  std::ifstream in(path_ + "/Varnhold/DRIMOFWUP.conf", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kelvo::app::test
