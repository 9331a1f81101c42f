// The watch a firmware update follows its device through: a port is there
// while its node is, and a unit is found by its USB identity under whatever
// node it has come back as. Read from a made-up /dev and /sys below a
// temporary root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ports/port_watch.h"
#include "sim_harness.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

struct WatchTree : ::testing::Test {
  std::string root = test::MakeTempDir("kelvo-watch-");
  std::vector<ComPort> map;  // what the COM map lists now
  ComMapWatch watch{[this] { return std::optional<std::vector<ComPort>>(map); }, MakeSystemView(root), root};

  void TearDown() override { fs::remove_all(root); }

  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(root + path).parent_path());
    std::ofstream(root + path) << text;
  }
  void Link(const std::string& target, const std::string& path) {
    fs::create_directories(fs::path(root + path).parent_path());
    fs::create_symlink(target, root + path);
  }
  // A CDC logger as ttyACM<k> on USB port 1-<k+2>, with its serial number.
  void Logger(int k, const std::string& serial) {
    const std::string tty = "ttyACM" + std::to_string(k);
    const std::string usb = "/sys/devices/pci0000:00/usb1/1-" + std::to_string(k + 2);
    const std::string interface = usb + "/1-" + std::to_string(k + 2) + ":1.0";
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"idVendor", "1d50"}, {"idProduct", "6089"}, {"product", "Kelvo"}, {"serial", serial}})
      Write(usb + "/" + name, value + "\n");
    fs::create_directories(root + interface + "/tty/" + tty);
    Link("../../devices/pci0000:00/usb1/1-" + std::to_string(k + 2) + "/1-" + std::to_string(k + 2) + ":1.0/tty/" + tty,
         "/sys/class/tty/" + tty);
    Link("../../../1-" + std::to_string(k + 2) + ":1.0", interface + "/tty/" + tty + "/device");
    Write("/dev/" + tty, "");
    map.push_back({k + 1, "/dev/" + tty});
  }
  void Unplug(int k) {
    const std::string tty = "ttyACM" + std::to_string(k);
    fs::remove(root + "/dev/" + tty);
    fs::remove(root + "/sys/class/tty/" + tty);
    std::erase_if(map, [k](const ComPort& p) { return p.number == k + 1; });
  }
};

TEST_F(WatchTree, APortIsThereWhileItsNodeIsAndAUnitIsFoundByItsSerialNumber) {
  Logger(0, "K-0042");
  Logger(1, "K-0043");
  EXPECT_TRUE(watch.Present("COM1"));
  EXPECT_FALSE(watch.Present("COM3"));
  EXPECT_TRUE(watch.Present("/dev/ttyACM1"));
  const UsbIdentity first = watch.IdentityOf("COM1");
  EXPECT_EQ(first, (UsbIdentity{"1d50", "6089", "K-0042"}));
  EXPECT_EQ(watch.NodeOf("COM1"), root + "/dev/ttyACM0");

  // The first unit reboots: gone, then back as ttyACM2 (its old node still held).
  Unplug(0);
  EXPECT_FALSE(watch.Present("COM1"));
  EXPECT_EQ(watch.Carrying(first), std::nullopt);
  Logger(2, "K-0042");
  const std::optional<ComPort> back = watch.Carrying(first);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->number, 3);
  EXPECT_EQ(back->device, root + "/dev/ttyACM2");
  // The other unit is its own.
  EXPECT_EQ(watch.Carrying(watch.IdentityOf("COM2"))->device, root + "/dev/ttyACM1");
  // A port with no USB facts (a pty) has no identity to follow it by.
  Write("/dev/pts/4", "");
  map.push_back({21, "/dev/pts/4"});
  EXPECT_TRUE(watch.Present("COM21"));
  EXPECT_FALSE(watch.IdentityOf("COM21").Known());
  EXPECT_EQ(watch.Carrying(UsbIdentity{}), std::nullopt);
}

}  // namespace
}  // namespace kelvo
