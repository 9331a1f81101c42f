// kelvo-sim as a bench of units: several loggers in one process, each on its
// own port with its own identity and faults, and the USB tree that shows
// them as the machine would, read through the tool's own port facts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ports/com_map.h"
#include "ports/port_facts.h"
#include "sim_harness.h"

namespace kelvo::sim {
namespace {

namespace fs = std::filesystem;

// A folder that kelvo-sim --usb-root fills, and the port facts the tool
// reads of it: its device folder and tty folder, and a COM map folder of
// its own that stays empty.
struct UsbRoot {
  std::string dir = test::MakeTempDir("kelvo-usb-");
  UsbRoot() { fs::create_directories(dir + "/map"); }
  ~UsbRoot() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::vector<PortFacts> Facts() const {
    ComMapRoots roots;
    roots.mapFolder = dir + "/map";
    roots.devFolder = dir + "/dev";
    roots.sysTtyFolder = dir + "/sys/class/tty";
    const auto map = ReadComMap(roots);
    return map ? DescribePorts(*MakeSystemView(dir), *map) : std::vector<PortFacts>{};
  }
  std::optional<PortFacts> Carrying(const std::string& usbSerial) const {
    for (const PortFacts& p : Facts())
      if (p.usb && p.serial == usbSerial) return p;
    return std::nullopt;
  }
  std::string Node(int k) const { return dir + "/dev/ttyACM" + std::to_string(k); }
  bool Exists(const std::string& path) const { return fs::exists(fs::symlink_status(path)); }
};

std::string ByIdName(const std::string& usbSerial) { return "usb-Varnhold_Kelvo_" + usbSerial + "-if00"; }

// Writes the bytes to the port at path and gives what comes back within ms.
std::string Exchange(const std::string& path, const std::string& bytes, int ms) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "cannot open " + path;
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    close(fd);
    return "cannot write " + path;
  }
  std::string got;
  struct pollfd pfd {fd, POLLIN, 0};
  while (poll(&pfd, 1, ms) > 0) {
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return got;
}

const std::string kReboot("\xA0\xA2\x01\x00\x14\x14\x00\xB0\xB3", 9);  // CMD_REBOOT
const std::string kAck("\xA0\xA2\x01\x00\x02\x02\x00\xB0\xB3", 9);

TEST(UsbTreeTest, UnitsReadThroughThePortFactsAndTheirNodesOpenThem) {
  UsbRoot tree;
  fs::create_directories(tree.dir + "/dev");
  { std::ofstream(tree.Node(0)); }  // a node someone else has: the units take the next ones
  {
    test::SimProcess sim({"--usb-root", tree.dir, "--units", "2"}, 2);
    ASSERT_TRUE(sim.ready());
    EXPECT_EQ(sim.ports()[0].link, tree.Node(1));
    EXPECT_EQ(sim.ports()[1].link, tree.Node(2));

    const std::vector<PortFacts> facts = tree.Facts();
    ASSERT_EQ(facts.size(), 3u);
    EXPECT_EQ(facts[0].device, "/dev/ttyACM0");
    EXPECT_FALSE(facts[0].usb);
    for (int unit = 1; unit <= 2; ++unit) {
      const PortFacts& p = facts[unit];
      const std::string serial = "KV0000123" + std::to_string(3 + unit);
      EXPECT_EQ(p.com, unit + 1);
      EXPECT_EQ(p.path, tree.Node(unit));
      EXPECT_EQ(p.device, "/dev/ttyACM" + std::to_string(unit));
      EXPECT_EQ(p.byId, "/dev/serial/by-id/" + ByIdName(serial));
      EXPECT_TRUE(p.usb);
      EXPECT_EQ(UsbSummary(p), "f055:4b56 Varnhold Kelvo, serial " + serial);
      EXPECT_EQ(fs::canonical(tree.dir + p.device), fs::canonical(sim.ports()[unit - 1].device));
    }

    // The by-id link and the node open their own unit.
    const auto runs = test::RunKelvoTogether({{"--json", "--port", tree.dir + facts[1].byId, "info"},
                                              {"--json", "--port", facts[2].path, "info"}});
    EXPECT_NE(runs[0].out.find("\"serial\":1234,"), std::string::npos) << runs[0].out << runs[0].err;
    EXPECT_NE(runs[1].out.find("\"serial\":1235,"), std::string::npos) << runs[1].out << runs[1].err;
  }
  // Gone with the simulator, the placeholder left as it was.
  EXPECT_FALSE(tree.Exists(tree.Node(1)));
  EXPECT_FALSE(tree.Exists(tree.dir + "/dev/serial/by-id/" + ByIdName("KV00001234")));
  EXPECT_FALSE(tree.Exists(tree.dir + "/sys/class/tty/ttyACM2"));
  EXPECT_TRUE(tree.Exists(tree.Node(0)));

  // The node number, the USB serial number and the ids as given.
  test::SimProcess given({"--usb-root", tree.dir, "--acm", "5", "--usb-serial", "BENCH-A", "--usb-id", "abcd:0123"});
  ASSERT_TRUE(given.ready());
  EXPECT_EQ(given.link(), tree.Node(5));
  const auto p = tree.Carrying("BENCH-A");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->com, 6);
  EXPECT_EQ(p->byId, "/dev/serial/by-id/" + ByIdName("BENCH-A"));
  EXPECT_EQ(UsbSummary(*p), "abcd:0123 Varnhold Kelvo, serial BENCH-A");
}

struct RebootCase {
  const char* name;
  bool newNode;
  int backAt[2];  // k of ttyACM<k> that units 1 and 2 come back as
};

class UsbRebootTest : public ::testing::TestWithParam<RebootCase> {};

// Two units, on ttyACM0 and ttyACM1, reboot one after the other.
TEST_P(UsbRebootTest, AUnitLeavesTheTreeAndComesBackWhereItShould) {
  const RebootCase& c = GetParam();
  UsbRoot tree;
  std::vector<std::string> args = {"--usb-root", tree.dir, "--units", "2", "--reboot-gone-ms", "400"};
  if (c.newNode) args.push_back("--reboot-new-node");
  test::SimProcess sim(args, 2);
  ASSERT_TRUE(sim.ready());
  int nodes[2] = {0, 1};
  ASSERT_EQ(sim.ports()[0].link, tree.Node(0));
  ASSERT_EQ(sim.ports()[1].link, tree.Node(1));

  for (int unit = 1; unit <= 2; ++unit) {
    SCOPED_TRACE("unit " + std::to_string(unit));
    const int node = nodes[unit - 1];
    const int other = nodes[2 - unit];
    const std::string serial = "KV0000123" + std::to_string(3 + unit);
    const std::string byId = tree.dir + "/dev/serial/by-id/" + ByIdName(serial);
    ASSERT_EQ(Exchange(tree.Node(node), kReboot, 300).substr(0, kAck.size()), kAck);
    // Away: no node, no by-id link, no sysfs entry, and no port carries it;
    // the other unit is where it was.
    ASSERT_TRUE(test::WaitUntil([&] { return !tree.Exists(tree.Node(node)); }, 3000));
    EXPECT_FALSE(tree.Exists(byId));
    EXPECT_FALSE(tree.Exists(tree.dir + "/sys/class/tty/ttyACM" + std::to_string(node)));
    EXPECT_FALSE(tree.Carrying(serial).has_value());
    EXPECT_EQ(tree.Facts().size(), 1u);
    EXPECT_EQ(tree.Facts()[0].device, "/dev/ttyACM" + std::to_string(other));

    // Back, as its ready line says, its by-id link following it.
    const int next = c.backAt[unit - 1];
    const auto back = sim.NextPort(5000);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->link, tree.Node(next));
    const auto p = tree.Carrying(serial);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->device, "/dev/ttyACM" + std::to_string(next));
    EXPECT_EQ(p->byId, "/dev/serial/by-id/" + ByIdName(serial));
    EXPECT_EQ(fs::read_symlink(byId), "../../ttyACM" + std::to_string(next));
    EXPECT_EQ(tree.Facts().size(), 2u);  // a node it left is gone
    // Its boot loader answers the wake-up byte there.
    EXPECT_EQ(Exchange(tree.Node(next), "a", 500).substr(0, 1), "C");
    nodes[unit - 1] = next;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UsbRebootTest,
                         ::testing::Values(RebootCase{"SameNode", false, {0, 1}},
                                           // The node left is still held when the unit comes
                                           // back, and free for the next one.
                                           RebootCase{"NewNode", true, {2, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimUnitsTest, ThreeUnitsAnswerOnTheirOwnPortsWithTheirOwnIdentityAndTrack) {
  test::TempConfigHome home;
  const std::string dir = home.path();
  test::SimProcess sim({"--units", "3", "--com", "20", "--log-out", dir + "/log"}, 3);
  ASSERT_TRUE(sim.ready());
  std::vector<std::vector<std::string>> runs;
  for (int unit = 1; unit <= 3; ++unit) {
    EXPECT_EQ(sim.ports()[unit - 1].link, home.MapFolder() + "/COM" + std::to_string(19 + unit));
    runs.push_back({"--json", "--port", "COM" + std::to_string(19 + unit), "info"});
  }
  const auto results = test::RunKelvoTogether(runs);
  const char* users[] = {"username", "username2", "username3"};
  for (int unit = 1; unit <= 3; ++unit) {
    const test::RunResult& r = results[unit - 1];
    SCOPED_TRACE("unit " + std::to_string(unit));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"serial\":" + std::to_string(1233 + unit) + ","), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("\"user\":\"") + users[unit - 1] + "\""), std::string::npos) << r.out;
  }
  const std::string logs[] = {test::ReadFileBytes(dir + "/log-1"), test::ReadFileBytes(dir + "/log-2"),
                              test::ReadFileBytes(dir + "/log-3")};
  for (const std::string& log : logs) EXPECT_EQ(log.size(), 1000u * 32);
  EXPECT_NE(logs[0], logs[1]);
  EXPECT_NE(logs[1], logs[2]);
  EXPECT_FALSE(fs::exists(dir + "/log"));
  sim.Stop();
  for (int com = 20; com <= 22; ++com)
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.MapFolder() + "/COM" + std::to_string(com))));

  // With --link, PATH-1 .. PATH-N.
  test::SimProcess linked({"--units", "2", "--link", dir + "/port"}, 2);
  ASSERT_TRUE(linked.ready());
  for (int unit = 1; unit <= 2; ++unit) {
    EXPECT_EQ(linked.ports()[unit - 1].link, dir + "/port-" + std::to_string(unit));
    EXPECT_EQ(fs::read_symlink(dir + "/port-" + std::to_string(unit)), linked.ports()[unit - 1].device);
  }
}

TEST(SimUnitsTest, AFaultForOneUnitHitsItAloneAndHoldsUpNoOther) {
  test::TempConfigHome home;
  const std::string dir = home.path();
  // Unit 2 is busy 4 s before its first reply; every unit's SYNC replies
  // come up to 40 ms late.
  test::SimProcess sim({"--units", "3", "--com", "30", "--trace", dir + "/trace", "--fault", "2:delay:1:4000",
                        "--fault", "jitter@01::100:40"},
                       3);
  ASSERT_TRUE(sim.ready());
  const auto results = test::RunKelvoTogether(
      {{"--port", "COM30", "info"}, {"--port", "COM31", "info"}, {"--port", "COM32", "info"}});
  EXPECT_EQ(results[0].exitCode, 0) << results[0].err;
  EXPECT_NE(results[1].exitCode, 0) << results[1].err;
  EXPECT_EQ(results[2].exitCode, 0) << results[2].err;
  for (int unit = 1; unit <= 3; ++unit) {
    SCOPED_TRACE("unit " + std::to_string(unit));
    const std::string trace = test::ReadFileBytes(dir + "/trace-" + std::to_string(unit));
    EXPECT_EQ(trace.find("4000 ms late") != std::string::npos, unit == 2) << trace;
    if (unit != 2) EXPECT_NE(trace.find("# reply 02 "), std::string::npos) << trace;
  }
}

}  // namespace
}  // namespace kelvo::sim
