// Port facts read from a made-up /dev and /sys tree below a temporary root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ports/port_facts.h"
#include "sim_harness.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

struct FakeTree : ::testing::Test {
  std::string root = test::MakeTempDir("kelvo-facts-");
  std::unique_ptr<SystemView> view = MakeSystemView(root);
  const std::string map = "/home/u/.config/Varnhold/serialcomm";

  void TearDown() override { fs::remove_all(root); }

  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(root + path).parent_path());
    std::ofstream(root + path) << text;
  }
  void Link(const std::string& target, const std::string& path) {
    fs::create_directories(fs::path(root + path).parent_path());
    fs::create_symlink(target, root + path);
  }
  // A USB device folder with the attribute files given (name, value).
  void UsbDevice(const std::string& usbFolder,
                 const std::vector<std::pair<std::string, std::string>>& attributes) {
    fs::create_directories(root + usbFolder);
    for (const auto& [name, value] : attributes) Write(usbFolder + "/" + name, value + "\n");
  }
};

TEST_F(FakeTree, UsbFactsByIdNameAndGaps) {
  // ttyUSB0: an FTDI-style device, the usb-serial port folder between
  // the interface and the tty;
  // every fact there and reached through a by-id link from the map folder.
  const std::string usb1 = "/sys/devices/pci0000:00/usb1/1-2";
  UsbDevice(usb1, {{"idVendor", "0403"}, {"idProduct", "6001"}, {"manufacturer", "FTDI"},
                   {"product", "FT232R USB UART"}, {"serial", "A50285BI"}});
  fs::create_directories(root + usb1 + "/1-2:1.0/ttyUSB0/tty/ttyUSB0");
  Link("../../devices/pci0000:00/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0", "/sys/class/tty/ttyUSB0");
  Link("../../../ttyUSB0", usb1 + "/1-2:1.0/ttyUSB0/tty/ttyUSB0/device");
  Write("/dev/ttyUSB0", "");
  Link("../../ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  Link("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", map + "/COM5");

  // ttyACM0: a CDC device that tells no manufacturer and no serial number,
  // its tty's device link at the interface; no by-id link.
  const std::string usb2 = "/sys/devices/pci0000:00/usb1/1-3";
  UsbDevice(usb2, {{"idVendor", "1d50"}, {"idProduct", "6089"}, {"product", "Kelvo"}});
  fs::create_directories(root + usb2 + "/1-3:1.0/tty/ttyACM0");
  Link("../../devices/pci0000:00/usb1/1-3/1-3:1.0/tty/ttyACM0", "/sys/class/tty/ttyACM0");
  Link("../../../1-3:1.0", usb2 + "/1-3:1.0/tty/ttyACM0/device");
  Write("/dev/ttyACM0", "");

  // A pty linked in the map (the simulator), an on-board UART, a dangling link.
  Write("/dev/pts/4", "");
  Link("/dev/pts/4", map + "/COM21");
  Write("/dev/ttyS0", "");
  Link("/dev/pts/9", map + "/COM9");

  const auto facts = DescribePorts(*view, {{1, "/dev/ttyACM0"},
                                           {5, map + "/COM5"},
                                           {9, map + "/COM9"},
                                           {21, map + "/COM21"},
                                           {129, "/dev/ttyS0"}});
  ASSERT_EQ(facts.size(), 5u);

  const PortFacts& acm = facts[0];
  EXPECT_EQ(acm.device, "/dev/ttyACM0");
  EXPECT_EQ(acm.byId, "");
  EXPECT_TRUE(acm.usb);
  EXPECT_EQ(acm.vendorId + ":" + acm.productId, "1d50:6089");
  EXPECT_EQ(acm.product, "Kelvo");
  EXPECT_EQ(acm.manufacturer, "");
  EXPECT_EQ(acm.serial, "");
  EXPECT_EQ(UsbSummary(acm), "1d50:6089 Kelvo");

  const PortFacts& ftdi = facts[1];
  EXPECT_EQ(ftdi.com, 5);
  EXPECT_EQ(ftdi.path, map + "/COM5");
  EXPECT_EQ(ftdi.device, "/dev/ttyUSB0");
  EXPECT_EQ(ftdi.byId, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  EXPECT_TRUE(ftdi.usb);
  EXPECT_EQ(UsbSummary(ftdi), "0403:6001 FTDI FT232R USB UART, serial A50285BI");

  EXPECT_EQ(facts[2].device, "");  // dangling: nothing to resolve
  EXPECT_FALSE(facts[2].usb);

  const PortFacts& pty = facts[3];
  EXPECT_EQ(pty.device, "/dev/pts/4");
  EXPECT_FALSE(pty.usb);
  EXPECT_EQ(UsbSummary(pty), "");

  EXPECT_EQ(facts[4].device, "/dev/ttyS0");
  EXPECT_FALSE(facts[4].usb);

  // Map links first, then ttyACM, then ttyUSB; no UART, no dangling link.
  std::vector<int> order;
  for (const PortFacts& p : DetectionCandidates(facts)) order.push_back(p.com);
  EXPECT_EQ(order, (std::vector<int>{5, 21, 1}));
}

TEST(PortCandidates, UsbKindsInOrderAndUartsNever) {
  auto port = [](int com, std::string path, std::string device) {
    PortFacts p;
    p.com = com;
    p.path = std::move(path);
    p.device = std::move(device);
    return p;
  };
  const std::vector<PortFacts> ports = {
      port(66, "/dev/ttyUSB1", "/dev/ttyUSB1"),   port(65, "/dev/ttyUSB0", "/dev/ttyUSB0"),
      port(2, "/dev/ttyACM1", "/dev/ttyACM1"),    port(129, "/dev/ttyS0", "/dev/ttyS0"),
      port(3, "/m/COM3", "/dev/ttyS1"),           // a link to a UART is no candidate either
      port(12, "/m/COM12", "/dev/pts/3"),         port(4, "/dev/ttyprintk", "/dev/ttyprintk")};
  std::vector<int> order;
  for (const PortFacts& p : DetectionCandidates(ports)) order.push_back(p.com);
  EXPECT_EQ(order, (std::vector<int>{12, 2, 65, 66}));
}

TEST_F(FakeTree, ViewKeepsAbsoluteLinksBelowItsRoot) {
  Write("/dev/ttyACM0", "");
  Link("/dev/ttyACM0", "/a/b");
  Link("../a/b", "/c/d");
  Link("/c/loop", "/c/loop");
  EXPECT_EQ(view->Canonical("/c/d"), "/dev/ttyACM0");
  EXPECT_EQ(view->Canonical("/c/../c/./d"), "/dev/ttyACM0");
  EXPECT_EQ(view->Canonical("/c/loop"), "");
  EXPECT_EQ(view->Canonical("/nowhere"), "");
  EXPECT_EQ(view->ReadLink("/a/b"), "/dev/ttyACM0");
  EXPECT_EQ(view->ReadLink("/dev/ttyACM0"), "");
  EXPECT_TRUE(view->Stat("/c/d").exists);
  EXPECT_EQ(view->List("/c"), (std::vector<std::string>{"d", "loop"}));
}

}  // namespace
}  // namespace kelvo
