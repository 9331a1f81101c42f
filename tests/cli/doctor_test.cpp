// kelvo doctor's checks on made-up machines: a healthy one, then one fault
// at a time, each with the lines it must give and the exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "cli/doctor.h"
#include "sim_harness.h"

namespace kelvo::cli {
namespace {

namespace fs = std::filesystem;

// The files of a temporary tree, with the permissions of chosen files made
// up (a test cannot give its files to root or to group dialout).
class PermissionView : public SystemView {
 public:
  explicit PermissionView(const std::string& root) : files_(MakeSystemView(root)) {}
  std::map<std::string, Status> status;  // by resolved path

  std::string ReadLink(const std::string& p) const override { return files_->ReadLink(p); }
  std::string Canonical(const std::string& p) const override { return files_->Canonical(p); }
  std::optional<std::string> ReadSmallFile(const std::string& p) const override {
    return files_->ReadSmallFile(p);
  }
  std::vector<std::string> List(const std::string& p) const override { return files_->List(p); }
  bool IsLink(const std::string& p) const override { return files_->IsLink(p); }
  // The lookup key is the resolved path, so a link and its target share one made-up entry: a Stat
  // of COM21 in the map folder finds what was set for /dev/pts/4. A path without an entry falls
  // through to the real file in the tree, with the owner and mode the test run gave it.
  Status Stat(const std::string& p) const override {
    if (auto it = status.find(files_->Canonical(p)); it != status.end()) return it->second;
    return files_->Stat(p);
  }

 private:
  std::unique_ptr<SystemView> files_;
};

// Answers what the checks ask of a machine from plain public fields, preset to a user who has
// access. The fields are independent of each other and of the files in the tree, so a test can
// make them disagree on purpose, and must change both where they should agree.
class FakeMachine : public DoctorSystem {
 public:
  explicit FakeMachine(const std::string& root) : view(root) {}

  PermissionView view;
  // Set by hand, not read from the links in the tree. A link added to the map folder therefore
  // changes the folder's link count but adds no port: with COM9 added, the com-map check tells of
  // 2 links while the port lines stay as they were.
  std::vector<ComPort> map;
  std::string mapFolder = "/home/alice/.config/Varnhold/serialcomm";
  unsigned uid = 1000;
  std::string user = "alice";
  // What the running process holds, as opposed to the membership written in /etc/group. The group
  // check tells "never added" from "added but not logged in again" by comparing the two, so 20
  // (dialout) stands in this list and the name in the file.
  std::vector<unsigned> groups = {1000, 20};
  std::map<std::string, std::string> programs;  // name -> path
  std::map<std::string, std::string> outputs;   // path -> what it prints
  std::map<std::string, std::string> environment;

  const SystemView& Files() const override { return view; }
  std::vector<ComPort> ComMap() const override { return map; }
  std::string ComMapFolder() const override { return mapFolder; }
  unsigned UserId() const override { return uid; }
  std::string UserName() const override { return user; }
  std::vector<unsigned> ProcessGroups() const override { return groups; }
  // nullopt means not installed. A program that is found but has no entry in outputs is a
  // different state, the one where GPSBabel tells no version.
  std::optional<std::string> FindProgram(const std::string& name) const override {
    if (auto it = programs.find(name); it != programs.end()) return it->second;
    return std::nullopt;
  }
  std::optional<std::string> ProgramOutput(const std::string& path,
                                           const std::vector<std::string>& args) const override {
    // Answers a call with exactly the argument -V. Any other arguments look like a program that
    // gave no output, so a change in how the version is asked for shows up as a failure of the
    // healthy case.
    if (args != std::vector<std::string>{"-V"}) return std::nullopt;
    if (auto it = outputs.find(path); it != outputs.end()) return it->second;
    return std::nullopt;
  }
  std::string Environment(const std::string& name) const override {
    auto it = environment.find(name);
    // An unset variable reads as an empty string, so clearing the map is enough to take the
    // display away.
    return it == environment.end() ? std::string() : it->second;
  }
};

// One made-up machine per test: a temporary tree holding /etc, /sys, /proc and /dev, and the fake
// system that reads it. The constructor builds the healthy state and a test then changes single
// parts of it; the tree is deleted with the object.
struct Machine {
  std::string root = test::MakeTempDir("kelvo-doctor-");
  // Must stay declared after root: members are initialized in declaration order, and the view is
  // made from that path.
  FakeMachine m{root};

  // The healthy machine: alice in group dialout, a Kelvo on ttyACM0, the
  // simulator's pty linked as COM21, GPSBabel 1.8.0, a display.
  Machine() {
    Write("/etc/group", "root:x:0:\ndialout:x:20:\nuucp:x:14:\nalice:x:1000:\n");
    Write("/etc/passwd", "root:x:0:0:root:/root:/bin/bash\nalice:x:1000:1000::/home/alice:/bin/bash\n");
    const std::string usb = "/sys/devices/pci0000:00/usb1/1-3";
    Write(usb + "/idVendor", "1d50\n");
    Write(usb + "/idProduct", "6089\n");
    Write(usb + "/manufacturer", "Varnhold\n");
    Write(usb + "/product", "Kelvo\n");
    Write(usb + "/serial", "0042\n");
    fs::create_directories(root + usb + "/1-3:1.0/tty/ttyACM0");
    // Relative as in a real sysfs: from /sys/class/tty, two steps up is /sys. The next link climbs
    // three levels from the tty's directory to 1-3 and enters 1-3:1.0, the USB interface; idVendor
    // and the other identity files lie one directory above that.
    Link("../../devices/pci0000:00/usb1/1-3/1-3:1.0/tty/ttyACM0", "/sys/class/tty/ttyACM0");
    Link("../../../1-3:1.0", usb + "/1-3:1.0/tty/ttyACM0/device");
    // Root's device with group 20 and mode 0660, so the user's access hangs on the group alone.
    // The pty below is owned by uid 1000 with mode 0620 and stays usable when the group is taken
    // away, which is why its port line survives the group cases.
    Device("/dev/ttyACM0", 0, 20, 0660);
    Device("/dev/pts/4", 1000, 5, 0620);
    Device("/dev/ttyS0", 0, 20, 0660);
    // The target is absolute, so it means the tree's own /dev/pts/4 just when resolved through the
    // view; the host's file system would follow it to a node of the host.
    Link("/dev/pts/4", m.mapFolder + "/COM21");
    // COM129, the on-board UART, is in the map but has no line in the healthy report: the port
    // check passes over it.
    m.map = {{1, "/dev/ttyACM0"}, {21, m.mapFolder + "/COM21"}, {129, "/dev/ttyS0"}};
    Process("1", "systemd", {});
    Process("880", "bash", {"/dev/pts/4"});  // a pty's other end: not reported as a holder
    m.programs["gpsbabel"] = "/usr/bin/gpsbabel";
    m.outputs["/usr/bin/gpsbabel"] = "GPSBabel Version 1.8.0\n\n";
    m.environment["DISPLAY"] = ":0";
  }
  ~Machine() { fs::remove_all(root); }

  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(root + path).parent_path());
    // Replaces a file that is already there, so a case that rewrites /etc/group must give each
    // group it still needs. The stream is a temporary and closes at the end of the statement, so
    // the text is on disk before the checks read it.
    std::ofstream(root + path) << text;
  }
  void Link(const std::string& target, const std::string& path) {
    fs::create_directories(fs::path(root + path).parent_path());
    // Throws when the path exists already, so a link can be added but not redirected. The target
    // need not exist, which is what lets a case leave a dangling link.
    fs::create_symlink(target, root + path);
  }
  // An empty regular file stands in for the node, since making a real one needs root; the owner
  // and mode come from the entry in status. The path must be the resolved one, because Stat looks
  // entries up by that. Fields not listed here, such as minor and inode, keep their defaults until
  // a case sets them.
  void Device(const std::string& path, unsigned uid, unsigned gid, unsigned mode) {
    Write(path, "");
    m.view.status[path] = {true, mode, uid, gid};
  }
  // The opened paths become fd/0, fd/1 and so on, as links, the form in which /proc shows them.
  // The fd directory is made even for a process that has nothing open.
  void Process(const std::string& pid, const std::string& name, const std::vector<std::string>& open) {
    Write("/proc/" + pid + "/comm", name + "\n");
    fs::create_directories(root + "/proc/" + pid + "/fd");
    for (size_t i = 0; i < open.size(); ++i)
      Link(open[i], "/proc/" + pid + "/fd/" + std::to_string(i));
  }
};

const std::string kAcm = "COM1 /dev/ttyACM0 (1d50:6089 Varnhold Kelvo, serial 0042)";
const std::string kMap = "/home/alice/.config/Varnhold/serialcomm";
// Two different remedies for the same missing access: this one when /etc/group does not list the
// user in the group, the next one when it does but the process started without it.
const std::string kJoin = "sudo usermod -aG dialout $USER, then log in again";
const std::string kRelog = "log out and in again (or start a shell with: newgrp dialout)";

// A list and not a map, because the order of the report is tested and port has two lines. COM21
// comes before COM1 although the map gives COM1 first. Entries of one check must stay next to each
// other, as the loop that builds the expected report relies on it.
const std::vector<std::pair<std::string, std::string>> kHealthy = {
    {"port", "\u2714 COM21 /dev/pts/4: alice may read and write it"},
    {"port", "\u2714 " + kAcm + ": alice may read and write it"},
    {"group", "\u2714 alice is in group dialout"},
    {"modemmanager", "\u2714 ModemManager is not running"},
    {"brltty", "\u2714 brltty is not running"},
    {"holder", "\u2714 no port is held by another program, as far as /proc shows"},
    {"com-map", "\u2714 COM map folder " + kMap + ": 1 link"},
    {"gpsbabel", "\u2714 GPSBabel 1.8.0 (/usr/bin/gpsbabel)"},
    {"display", "\u2714 a display for the window: DISPLAY=:0"},
};

// One fault and its outcome. An entry in lines replaces the whole check, so a port case repeats
// the COM21 line even when just COM1 changed.
struct Case {
  std::string name;
  std::function<void(Machine&)> change;
  // The lines of the checks that differ from the healthy machine; every
  // other check must give its healthy line.
  std::map<std::string, std::vector<std::string>> lines;
  // Not simply 1 when some line fails: a missing GPSBabel, a missing display or a dangling link
  // gives a failed line and still exits 0.
  int exitCode;
};

TEST(DoctorChecks, EachFaultGivesItsLinesAndExitCode) {
  const std::vector<Case> cases = {
      {"healthy", [](Machine&) {}, {}, 0},
      {"not in group dialout",
       [](Machine& x) { x.m.groups = {1000}; },
       {{"port",
         {"\u2714 COM21 /dev/pts/4: alice may read and write it",
          "\u2718 " + kAcm + ": alice may not read and write it (group dialout); fix: " + kJoin}},
        {"group", {"\u2718 alice is not in group dialout; fix: " + kJoin}}},
       1},
      {"added to dialout but not logged in again",
       [](Machine& x) {
         // The process lacks group 20 while the file lists the user in it, the state between
         // usermod and the next login.
         x.m.groups = {1000};
         x.Write("/etc/group", "dialout:x:20:bob,alice\nalice:x:1000:\n");
       },
       {{"port",
         {"\u2714 COM21 /dev/pts/4: alice may read and write it",
          "\u2718 " + kAcm + ": alice may not read and write it (group dialout); fix: " + kRelog}},
        {"group",
         {"\u2718 alice was added to group dialout but has not logged in again since; fix: " +
          kRelog}}},
       1},
      {"the ports' group is another one (uucp), and alice is in it",
       [](Machine& x) {
         // Group 14 is uucp in the healthy /etc/group. The on-board UART still belongs to group
         // 20, yet the report names uucp alone.
         x.m.view.status["/dev/ttyACM0"].gid = 14;
         x.m.groups = {1000, 14};
       },
       {{"group", {"\u2714 alice is in group uucp"}}},
       0},
      {"every port open to all: the group is not needed",
       [](Machine& x) {
         // Anyone may open the port now, so the port line stays healthy. The group line fails as
         // before, but the exit code is 0 where the first group case gives 1: the missing group
         // blocks only when it keeps the user from a port.
         x.m.view.status["/dev/ttyACM0"].mode = 0666;
         x.m.groups = {1000};
       },
       {{"group", {"\u2718 alice is not in group dialout; fix: " + kJoin}}},
       0},
      {"root needs no group",
       [](Machine& x) {
         // Neither port is owned by root's uid and group in a way the mode would need: COM21
         // belongs to uid 1000. Uid 0 is enough by itself.
         x.m.uid = 0;
         x.m.user = "root";
         x.m.groups = {0};
       },
       {{"port",
         {"\u2714 COM21 /dev/pts/4: root may read and write it",
          "\u2714 " + kAcm + ": root may read and write it"}},
        {"group", {"\u2714 running as root: the group dialout is not needed"}}},
       0},
      {"a device only its owner may use",
       [](Machine& x) { x.m.view.status["/dev/ttyACM0"].mode = 0600; },
       {{"port",
         {"\u2714 COM21 /dev/pts/4: alice may read and write it",
          "\u2718 " + kAcm +
              ": alice may not read and write it (mode 0600); fix: a udev rule that gives the "
              "device to group dialout with MODE=\"0660\""}}},
       1},
      {"ModemManager running",
       [](Machine& x) { x.Process("612", "ModemManager", {}); },
       {{"modemmanager",
         {"\u2718 ModemManager is running: it probes new USB serial ports and disturbs the "
          "device's protocol; fix: sudo systemctl stop ModemManager (for good: sudo systemctl "
          "disable ModemManager), or let it ignore the device: a line ATTRS{idVendor}==\"1d50\", "
          "ATTRS{idProduct}==\"6089\", ENV{ID_MM_DEVICE_IGNORE}=\"1\" in "
          "/etc/udev/rules.d/70-kelvo.rules, then sudo udevadm control --reload and plug the "
          "device in again"}}},
       1},
      {"brltty running",
       [](Machine& x) { x.Process("700", "brltty", {}); },
       {{"brltty",
         {"\u2718 brltty is running: it takes USB serial ports it mistakes for braille displays; "
          "fix: sudo systemctl stop brltty-udev.service brltty.service and sudo systemctl mask "
          "brltty-udev.service, or sudo apt remove brltty when no braille display is used"}}},
       1},
      {"a port held by minicom",
       [](Machine& x) { x.Process("1234", "minicom", {"/dev/pts/0", "/dev/ttyACM0"}); },
       {{"holder",
         {"\u2718 " + kAcm + " is held by minicom (pid 1234); fix: close that program"}}},
       1},
      // On a pseudo-terminal only a lock tells who is in the way: having it
      // open is what its other end and a shell on it do anyway.
      {"a simulated port locked by a second kelvo",
       [](Machine& x) {
         // These two numbers tie the device to its lock. /proc/locks writes major:minor:inode with
         // the first two in hexadecimal, so minor 0x19 and inode 7 match 00:19:7 below. The shell
         // with pid 880 has the same pty open but no lock, and must not be named.
         x.m.view.status["/dev/pts/4"].minor = 0x19;
         x.m.view.status["/dev/pts/4"].inode = 7;
         x.Process("4321", "kelvo", {"/dev/pts/4"});
         x.Write("/proc/locks", "1: FLOCK  ADVISORY  WRITE 4321 00:19:7 0 EOF\n");
       },
       {{"holder",
         {"\u2718 COM21 /dev/pts/4 is held by kelvo (pid 4321); fix: close that program"}}},
       1},
      {"a dangling link in the COM map folder does not block",
       [](Machine& x) { x.Link("/dev/pts/9", x.m.mapFolder + "/COM9"); },
       {{"com-map",
         {"\u2714 COM map folder " + kMap + ": 2 links",
          "\u2718 COM9 in the COM map folder points to /dev/pts/9, which is gone; fix: rm '" +
              kMap + "/COM9'"}}},
       0},
      {"no COM map folder",
       [](Machine& x) {
         // Removing the folder takes the COM21 link out of the tree, but the map is a field of its
         // own and has to lose that port separately.
         fs::remove_all(x.root + "/home");
         x.m.map = {{1, "/dev/ttyACM0"}};
       },
       {{"port", {"\u2714 " + kAcm + ": alice may read and write it"}},
        {"com-map",
         {"\u2714 no COM map folder " + kMap +
          ": the fixed rule alone names the ports (ttyACM, ttyUSB, ttyS)"}}},
       0},
      {"only an on-board UART",
       [](Machine& x) { x.m.map = {{129, "/dev/ttyS0"}}; },
       {{"port",
         {"\u2718 no USB serial port found (ttyACM, ttyUSB or a link in the COM map folder); "
          "fix: plug the Kelvo in by USB; `kelvo ports` lists what there is"}}},
       1},
      {"no GPSBabel",
       [](Machine& x) { x.m.programs.clear(); },
       {{"gpsbabel",
         {"\u2718 GPSBabel is not installed: conversion writes GPX and KML with its own writers; "
          "fix: sudo apt install gpsbabel"}}},
       0},
      {"a GPSBabel that tells no version",
       [](Machine& x) { x.m.outputs.clear(); },
       {{"gpsbabel", {"\u2714 GPSBabel /usr/bin/gpsbabel (it tells no version)"}}},
       0},
      {"Wayland",
       [](Machine& x) { x.m.environment["WAYLAND_DISPLAY"] = "wayland-0"; },
       {{"display", {"\u2714 a display for the window: WAYLAND_DISPLAY=wayland-0"}}},
       0},
      {"no display does not block",
       [](Machine& x) { x.m.environment.clear(); },
       {{"display",
         {"\u2718 no display (DISPLAY and WAYLAND_DISPLAY are not set): kelvo-updater cannot "
          "open its window; the command line works; fix: start kelvo-updater in a desktop "
          "session (or over ssh -X)"}}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so no fault carries over into the next one.
    Machine x;
    c.change(x);
    const DoctorReport report = RunDoctorChecks(x.m);

    std::vector<std::string> want;
    std::string last;
    for (const auto& [check, line] : kHealthy) {
      if (auto it = c.lines.find(check); it != c.lines.end()) {
        // A replaced check is written once, at its first healthy entry. For the user outside
        // dialout, the first port entry adds both port lines, the second adds nothing because last
        // is already port, and group adds its one line; the six other checks keep theirs, 9 lines
        // in all. A UART alone gives one port line for two, so 8.
        if (check != last) want.insert(want.end(), it->second.begin(), it->second.end());
      } else {
        want.push_back(line);
      }
      last = check;
    }
    std::vector<std::string> got;
    for (const DoctorLine& l : report.lines) got.push_back(DoctorLineText(l));
    // Compares whole lists, so a missing, extra or reordered line fails as well as a changed word.
    EXPECT_EQ(got, want);
    EXPECT_EQ(report.ExitCode(), c.exitCode);
  }
}

TEST(DoctorChecks, JsonHoldsTheSameFindingsAndThePortFacts) {
  Machine x;
  x.m.groups = {1000};
  // With one port in the map, and that one out of reach, the failed port check is the first entry
  // and the ports array has a single element, which the exact texts below depend on.
  x.m.map = {{1, "/dev/ttyACM0"}};
  x.m.programs.clear();
  const DoctorReport report = RunDoctorChecks(x.m);
  const std::string json = DoctorJson(report);
  // Searching backwards from position 0 can match just at the start, so this tests how the
  // document begins.
  EXPECT_EQ(json.rfind("{\"ok\":false,\"checks\":[{\"check\":\"port\",\"ok\":false,\"blocking\":true,", 0), 0u)
      << json;
  // The remedy is a member of its own here, without the "; fix: " that joins the two in the
  // printed line.
  EXPECT_NE(json.find("{\"check\":\"gpsbabel\",\"ok\":false,\"blocking\":false,\"text\":\"GPSBabel is "
                      "not installed: conversion writes GPX and KML with its own writers\",\"fix\":"
                      "\"sudo apt install gpsbabel\"}"),
            std::string::npos)
      << json;
  // A passed check has no fix member. Its blocking stays true, as it tells what a failure of this
  // check would mean and not that one happened.
  EXPECT_NE(json.find("{\"check\":\"brltty\",\"ok\":true,\"blocking\":true,\"text\":\"brltty is not "
                      "running\"}"),
            std::string::npos)
      << json;
  // The closing brackets are part of the text: they show that no second port follows and that the
  // array ends the document.
  EXPECT_NE(json.find("\"ports\":[{\"com\":1,\"path\":\"/dev/ttyACM0\",\"device\":\"/dev/ttyACM0\","
                      "\"usb\":true,\"vendorId\":\"1d50\",\"productId\":\"6089\",\"manufacturer\":"
                      "\"Varnhold\",\"product\":\"Kelvo\",\"serial\":\"0042\"}]}"),
            std::string::npos)
      << json;
  // The quote and colon in the key keep the enclosing "checks" from being counted, so the number
  // is that of the entries.
  size_t checks = 0;
  for (size_t at = json.find("\"check\":"); at != std::string::npos; at = json.find("\"check\":", at + 1))
    ++checks;
  EXPECT_EQ(checks, report.lines.size());
}

TEST(DoctorChecks, GpsbabelVersionFromItsOutput) {
  EXPECT_EQ(GpsbabelVersion("GPSBabel Version 1.8.0\n"), "1.8.0");
  // A blank first line and a carriage return are tolerated and a suffix such as -beta is kept;
  // output without the version line gives an empty string.
  EXPECT_EQ(GpsbabelVersion("\nGPSBabel Version 1.7.0-beta\r\n"), "1.7.0-beta");
  EXPECT_EQ(GpsbabelVersion("gpsbabel: unknown option\n"), "");
}

TEST(DoctorChecks, MarksFallBackToWordsWithoutUtf8) {
  struct Case {
    const char *lcAll, *lcCtype, *lang;
    bool utf8;
  };
  // The first variable that is set and not empty decides, in the order LC_ALL, LC_CTYPE, LANG. In
  // the fifth row the empty LC_ALL is skipped and POSIX wins over a UTF-8 LANG; in the sixth a
  // UTF-8 LC_CTYPE wins over C. Both spellings, UTF-8 and utf8, count.
  const Case cases[] = {
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "de_DE.utf8", true},
      {nullptr, nullptr, nullptr, false},            // nothing set: the C locale
      {"C", nullptr, "en_US.UTF-8", false},          // LC_ALL wins
      {"", "POSIX", "en_US.UTF-8", false},           // an empty one counts as unset
      {nullptr, "en_US.UTF-8", "C", true},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LocaleIsUtf8(c.lcAll, c.lcCtype, c.lang), c.utf8)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " " << (c.lang ? c.lang : "-");

  // The false at the end asks for words in place of the marks. An empty fix leaves out the "; fix:
  // " part, and the blocking flag, which differs between the two lines, does not show in either
  // text.
  EXPECT_EQ(DoctorLineText({"group", true, false, "alice is in group dialout", ""}, false),
            "ok alice is in group dialout");
  EXPECT_EQ(DoctorLineText({"group", false, true, "alice is not in group dialout", "sudo adduser alice dialout"},
                           false),
            "FAIL alice is not in group dialout; fix: sudo adduser alice dialout");
}

}  // namespace
}  // namespace kelvo::cli
