/*
 * Works out what keeps the current user from a device on a serial port, and what merely limits
 * other features, as a list of verdicts with suggested fixes. RunDoctorChecks hands a DoctorSystem
 * to one Checks object, which parses the group file while it is built and then finds the candidate
 * ports. The checks run in a fixed order and append to one shared report; the port check has to
 * precede the group check, which uses its count of accessible ports. The finished report turns
 * into an exit code, lines of text or a JSON document. Apart from the locale, read straight from
 * the environment, the facts come through DoctorSystem.
 */
#include "cli/doctor.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <sstream>

#include "cli/json_writer.h"
#include "ports/port_diagnosis.h"

namespace kelvo::cli {
namespace {

// The fallback of SerialGroup() when no candidate port names a usable group, and the group put
// into the suggested udev rule.
constexpr const char* kSerialGroup = "dialout";

// One parsed line of /etc/group. A user's primary group often does not list that user in
// `members`, so Listed() looks into /etc/passwd as well.
struct Group {
  std::string name;
  unsigned gid = 0;
  std::vector<std::string> members;
};

// Empty fields are kept so that positions stay meaningful: "dialout:x:20:" gives four parts, the
// last one empty. An empty text gives no parts at all.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  // getline delivers nothing after a trailing separator. Without this extra part a group with no
  // members would have three fields, and ReadGroups would skip it.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

std::optional<unsigned> Number(const std::string& text) {
  // Nine digits cannot overflow a 32-bit unsigned (999999999 is below 4294967295); anything longer
  // counts as no number.
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

// A file that cannot be read acts like an empty one and gives no groups. Lines with fewer than
// four fields or a group id that Number refuses are skipped, not reported.
std::vector<Group> ReadGroups(const SystemView& files) {
  std::vector<Group> groups;
  std::istringstream in(files.ReadSmallFile("/etc/group").value_or(""));
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Split(line, ':');
    if (f.size() < 4) continue;
    const auto gid = Number(f[2]);
    if (!gid) continue;
    Group g{f[0], *gid, {}};
    for (std::string& m : Split(f[3], ','))
      if (!m.empty()) g.members.push_back(std::move(m));
    groups.push_back(std::move(g));
  }
  return groups;
}

// The primary group of the user in /etc/passwd.
std::optional<unsigned> PrimaryGroup(const SystemView& files, const std::string& user) {
  std::istringstream in(files.ReadSmallFile("/etc/passwd").value_or(""));
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Split(line, ':');
    // The fields are name, password, user id, group id. The first line with the user's name
    // decides, even when its group id is not a number.
    if (f.size() >= 4 && f[0] == user) return Number(f[3]);
  }
  return std::nullopt;
}

// The result points into `groups`, so it holds only while that vector is unchanged; Checks fills
// its own once, in the constructor.
const Group* GroupById(const std::vector<Group>& groups, unsigned gid) {
  for (const Group& g : groups)
    if (g.gid == gid) return &g;
  return nullptr;
}

const Group* GroupByName(const std::vector<Group>& groups, const std::string& name) {
  for (const Group& g : groups)
    if (g.name == name) return &g;
  return nullptr;
}

// "COM5 /dev/ttyUSB0 (0403:6001 FTDI FT232R USB UART)".
std::string PortName(const PortFacts& p) {
  std::string text = "COM" + std::to_string(p.com) + " " + p.device;
  if (const std::string usb = UsbSummary(p); !usb.empty()) text += " (" + usb + ")";
  return text;
}

// On a passed check `blocking` does not touch the exit code; it only shows in the JSON.
DoctorLine Ok(std::string check, std::string text, bool blocking = true) {
  return {std::move(check), true, blocking, std::move(text), {}};
}

DoctorLine Fail(std::string check, bool blocking, std::string text, std::string fix) {
  return {std::move(check), false, blocking, std::move(text), std::move(fix)};
}

// Linux cuts the name in /proc/<pid>/comm to 15 characters, so a longer `name` would not match. A
// process that ends between the listing and the read gives an empty name and is passed over.
bool ProcessRuns(const SystemView& files, const std::string& name) {
  for (const std::string& pid : files.List("/proc")) {
    if (!Number(pid)) continue;
    std::string comm = files.ReadSmallFile("/proc/" + pid + "/comm").value_or("");
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\r')) comm.pop_back();
    if (comm == name) return true;
  }
  return false;
}

// Good for one Run(). It keeps references to the system and its files, so both have to outlive it.
class Checks {
 public:
  explicit Checks(const DoctorSystem& system)
      : system_(system), files_(system.Files()), groups_(ReadGroups(files_)) {}

  DoctorReport Run() {
    // Comes first because the port, group, prober and holder checks all read this list.
    report_.ports = DetectionCandidates(DescribePorts(files_, system_.ComMap()));
    CheckPorts();
    CheckGroup();
    CheckProbers();
    CheckHolders();
    CheckComMap();
    CheckGpsbabel();
    CheckDisplay();
    // A member is not moved by a plain return, so without std::move the report would be copied.
    // Afterwards report_ is spent.
    return std::move(report_);
  }

 private:
  void Add(DoctorLine line) { report_.lines.push_back(std::move(line)); }

  // The group that gives access to serial ports here: the group of the
  // first candidate port when that group may read and write it.
  std::string SerialGroup() const {
    // A port whose group lacks read and write, or whose group id has no entry in /etc/group, is
    // passed over for the next one. Mode 0660 shifted right by 3 ends in 066, and 066 & 6 is 6, so
    // it qualifies; 0600 leaves 0 and does not.
    for (const PortFacts& p : report_.ports) {
      const SystemView::Status st = files_.Stat(p.device);
      if (!st.exists || ((st.mode >> 3) & 6) != 6) continue;
      if (const Group* g = GroupById(groups_, st.gid)) return g->name;
    }
    return kSerialGroup;
  }

  // Asks for the groups in force now, where Listed() asks the account files. A user in the second
  // but not the first was added since the last log-in.
  bool InProcessGroups(unsigned gid) const {
    const std::vector<unsigned> mine = system_.ProcessGroups();
    return std::find(mine.begin(), mine.end(), gid) != mine.end();
  }

  // Whether the user belongs to the group by the account files (what the
  // next log-in will give).
  bool Listed(const Group& g) const {
    const std::string user = system_.UserName();
    if (std::find(g.members.begin(), g.members.end(), user) != g.members.end()) return true;
    // An unknown primary group is nullopt, which equals no group id.
    return PrimaryGroup(files_, user) == g.gid;
  }

  std::string GroupFix(const std::string& group) const {
    // For a user already listed, usermod would change nothing; only a new log-in or newgrp brings
    // the group into force.
    if (const Group* g = GroupByName(groups_, group); g != nullptr && Listed(*g))
      return "log out and in again (or start a shell with: newgrp " + group + ")";
    return "sudo usermod -aG " + group + " $USER, then log in again";
  }

  // Adds one line per port. A port without access is a blocking failure even when another port is
  // usable.
  void CheckPorts() {
    if (report_.ports.empty()) {
      Add(Fail("port", true, "no USB serial port found (ttyACM, ttyUSB or a link in the COM map folder)",
               "plug the Kelvo in by USB; `kelvo ports` lists what there is"));
      return;
    }
    for (const PortFacts& p : report_.ports) {
      if (system_.MayReadWrite(p.device)) {
        accessible_++;
        Add(Ok("port", PortName(p) + ": " + system_.UserName() + " may read and write it"));
        continue;
      }
      const SystemView::Status st = files_.Stat(p.device);
      const Group* g = GroupById(groups_, st.gid);
      std::string text = PortName(p) + ": " + system_.UserName() + " may not read and write it";
      std::string fix;
      // Group advice helps only when the group has a name and its bits grant both read and write.
      // Otherwise joining it would gain nothing, so the mode is shown and a udev rule suggested.
      if (g != nullptr && ((st.mode >> 3) & 6) == 6) {
        text += " (group " + g->name + ")";
        fix = GroupFix(g->name);
      } else {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", st.mode);
        text += std::string(" (mode ") + mode + ")";
        fix = "a udev rule that gives the device to group " + std::string(kSerialGroup) +
              " with MODE=\"0660\"";
      }
      Add(Fail("port", true, text, fix));
    }
  }

  // A missing membership blocks only while `needed` holds. With two ports and one accessible, 1 <
  // 2 makes it blocking; with both accessible by other means it is still reported but leaves the
  // exit code alone.
  void CheckGroup() {
    const std::string name = SerialGroup();
    const std::string user = system_.UserName();
    // Membership matters only while some port (or the next one plugged in) needs it.
    const bool needed = report_.ports.empty() || accessible_ < report_.ports.size();
    if (system_.UserId() == 0) {
      Add(Ok("group", "running as root: the group " + name + " is not needed"));
      return;
    }
    const Group* g = GroupByName(groups_, name);
    if (g == nullptr) {
      Add(Fail("group", needed, "there is no group " + name + " in /etc/group",
               "give the serial ports to a group of yours with a udev rule"));
      return;
    }
    // The groups in force are asked first, since they decide access now; the account files only
    // tell the two failures apart.
    if (InProcessGroups(g->gid)) {
      Add(Ok("group", user + " is in group " + name));
    } else if (Listed(*g)) {
      Add(Fail("group", needed,
               user + " was added to group " + name + " but has not logged in again since",
               GroupFix(name)));
    } else {
      Add(Fail("group", needed, user + " is not in group " + name, GroupFix(name)));
    }
  }

  void CheckProbers() {
    // These placeholders stay in the suggested udev rule unless a USB port reports both ids; the
    // first such port supplies them.
    std::string vendor = "<vendor id>", product = "<product id>";
    for (const PortFacts& p : report_.ports) {
      if (p.usb && !p.vendorId.empty() && !p.productId.empty()) {
        vendor = p.vendorId;
        product = p.productId;
        break;
      }
    }
    if (ProcessRuns(files_, "ModemManager")) {
      Add(Fail("modemmanager", true,
               "ModemManager is running: it probes new USB serial ports and disturbs the "
               "device's protocol",
               "sudo systemctl stop ModemManager (for good: sudo systemctl disable ModemManager), "
               "or let it ignore the device: a line ATTRS{idVendor}==\"" + vendor +
                   "\", ATTRS{idProduct}==\"" + product +
                   "\", ENV{ID_MM_DEVICE_IGNORE}=\"1\" in /etc/udev/rules.d/70-kelvo.rules, "
                   "then sudo udevadm control --reload and plug the device in again"));
    } else {
      Add(Ok("modemmanager", "ModemManager is not running"));
    }
    if (ProcessRuns(files_, "brltty")) {
      Add(Fail("brltty", true,
               "brltty is running: it takes USB serial ports it mistakes for braille displays",
               "sudo systemctl stop brltty-udev.service brltty.service and sudo systemctl mask "
               "brltty-udev.service, or sudo apt remove brltty when no braille display is used"));
    } else {
      Add(Ok("brltty", "brltty is not running"));
    }
  }

  void CheckHolders() {
    bool held = false;
    for (const PortFacts& p : report_.ports) {
      // A pseudo-terminal is always open in the program at its other end
      // (the simulator keeps its side open), so only a lock on it, as a
      // second kelvo takes, tells of a holder.
      const bool pty = p.device.rfind("/dev/pts/", 0) == 0;
      const std::string holder =
          pty ? FindLockHolder(files_, p.device) : FindHolder(files_, p.device);
      if (holder.empty()) continue;
      held = true;
      Add(Fail("holder", true, PortName(p) + " is held by " + holder, "close that program"));
    }
    // One line stands for all ports, also when there are none. The wording is careful because
    // /proc hides other users' open files from an ordinary user.
    if (!held) Add(Ok("holder", "no port is held by another program, as far as /proc shows"));
  }

  void CheckComMap() {
    const std::string folder = system_.ComMapFolder();
    if (!files_.Stat(folder).exists) {
      Add(Ok("com-map", "no COM map folder " + folder +
                            ": the fixed rule alone names the ports (ttyACM, ttyUSB, ttyS)",
             false));
      return;
    }
    int links = 0;
    // Held back so that the summary with the link count comes before the failures. The count
    // includes dangling links.
    std::vector<DoctorLine> dangling;
    for (const std::string& name : files_.List(folder)) {
      const std::string path = folder + "/" + name;
      // Only symbolic links with a COM name count; other entries in the folder are ignored.
      if (ComNumber(name) == 0 || !files_.IsLink(path)) continue;
      ++links;
      if (!files_.Canonical(path).empty()) continue;
      dangling.push_back(Fail("com-map", false,
                              name + " in the COM map folder points to " + files_.ReadLink(path) +
                                  ", which is gone",
                              "rm '" + path + "'"));
    }
    Add(Ok("com-map", "COM map folder " + folder + ": " + std::to_string(links) +
                          (links == 1 ? " link" : " links"),
           false));
    for (DoctorLine& d : dangling) Add(std::move(d));
  }

  void CheckGpsbabel() {
    const auto path = system_.FindProgram("gpsbabel");
    if (!path) {
      Add(Fail("gpsbabel", false,
               "GPSBabel is not installed: conversion writes GPX and KML with its own writers",
               "sudo apt install gpsbabel"));
      return;
    }
    // A program that cannot be run gives empty output and so no version; the check still passes,
    // as the program was found.
    const std::string version = GpsbabelVersion(system_.ProgramOutput(*path, {"-V"}).value_or(""));
    Add(Ok("gpsbabel", version.empty() ? "GPSBabel " + *path + " (it tells no version)"
                                       : "GPSBabel " + version + " (" + *path + ")",
           false));
  }

  void CheckDisplay() {
    // With both variables set, WAYLAND_DISPLAY is the one reported. An empty value counts as
    // unset.
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
      if (const std::string value = system_.Environment(name); !value.empty()) {
        Add(Ok("display", std::string("a display for the window: ") + name + "=" + value, false));
        return;
      }
    }
    Add(Fail("display", false,
             "no display (DISPLAY and WAYLAND_DISPLAY are not set): kelvo-updater cannot open "
             "its window; the command line works",
             "start kelvo-updater in a desktop session (or over ssh -X)"));
  }

  // Members are initialised in this order, and groups_ is read through files_, so it has to stay
  // below it.
  const DoctorSystem& system_;
  const SystemView& files_;
  std::vector<Group> groups_;
  DoctorReport report_;
  // Counted by CheckPorts and compared with the number of ports in CheckGroup.
  size_t accessible_ = 0;
};

}  // namespace

bool DoctorSystem::MayReadWrite(const std::string& device) const {
  const SystemView::Status st = Files().Stat(device);
  if (!st.exists) return false;
  if (UserId() == 0) return true;
  // Exactly one set of bits applies: the owner's, else the group's, else everyone's. An owner is
  // therefore refused under mode 0060 even as a member of the group. Under 0660 a group member
  // gets 6 and passes, while a stranger gets 0.
  unsigned bits = st.mode;
  if (st.uid == UserId()) {
    bits >>= 6;
  } else {
    const std::vector<unsigned> groups = ProcessGroups();
    if (std::find(groups.begin(), groups.end(), st.gid) != groups.end()) bits >>= 3;
  }
  return (bits & 6) == 6;
}

// Failures that do not block, such as a missing GPSBabel, leave the code at 0.
int DoctorReport::ExitCode() const {
  for (const DoctorLine& l : lines)
    if (!l.ok && l.blocking) return 1;
  return 0;
}

DoctorReport RunDoctorChecks(const DoctorSystem& system) { return Checks(system).Run(); }

std::string DoctorLineText(const DoctorLine& line, bool utf8) {
  if (line.ok) return (utf8 ? "\u2714 " : "ok ") + line.text;
  return (utf8 ? "\u2718 " : "FAIL ") + line.text + (line.fix.empty() ? "" : "; fix: " + line.fix);
}

// The first value that is set decides even against a later one: LC_ALL=C with LANG=en_US.UTF-8
// gives false.
bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  for (const char* value : {lcAll, lcCtype, lang}) {
    if (value == nullptr || *value == '\0') continue;
    std::string lower(value);
    // The cast matters because tolower is undefined for negative values, which a plain char may
    // hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  }
  return false;  // the "C" locale
}

bool UsesUtf8() {
  return LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

std::string DoctorJson(const DoctorReport& report) {
  JsonWriter json;
  json.BeginObject();
  // Follows the exit code, so it can be true while a non-blocking check below says false.
  json.Key("ok").Bool(report.ExitCode() == 0);
  json.Key("checks").BeginArray();
  for (const DoctorLine& l : report.lines) {
    json.BeginObject();
    json.Key("check").String(l.check);
    json.Key("ok").Bool(l.ok);
    json.Key("blocking").Bool(l.blocking);
    json.Key("text").String(l.text);
    if (!l.fix.empty()) json.Key("fix").String(l.fix);
    json.EndObject();
  }
  json.EndArray();
  json.Key("ports").BeginArray();
  for (const PortFacts& p : report.ports) WritePortFacts(json, p);
  json.EndArray();
  json.EndObject();
  return json.Text();
}

// In "GPSBabel Version 1.8.0" the marker starts at 9 and is 8 long, so the version runs from 17 to
// the next blank, line end or end of text.
std::string GpsbabelVersion(const std::string& output) {
  const std::string marker = "Version ";
  const size_t at = output.find(marker);
  if (at == std::string::npos) return {};
  size_t end = at + marker.size();
  while (end < output.size() && output[end] != ' ' && output[end] != '\n' && output[end] != '\r')
    ++end;
  return output.substr(at + marker.size(), end - at - marker.size());
}

}  // namespace kelvo::cli
