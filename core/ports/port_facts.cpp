#include "ports/port_facts.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace kelvo {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(path);
  while (std::getline(in, part, '/'))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

std::string JoinPath(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& p : parts) path += "/" + p;
  return path.empty() ? "/" : path;
}

class FileSystemView : public SystemView {
 public:
  explicit FileSystemView(std::string root) : root_(std::move(root)) {
    while (!root_.empty() && root_.back() == '/') root_.pop_back();
  }

  std::string ReadLink(const std::string& path) const override {
    std::error_code ec;
    const fs::path target = fs::read_symlink(Real(path), ec);
    return ec ? std::string() : target.generic_string();
  }

  // Resolved one name at a time, so that a link's absolute target stays
  // below the root. A link whose relative target climbs above the root
  // leads out of the tree, to a device of the machine that a made-up tree
  // cannot hold (the simulator's /dev/ttyACM<k> leads to its pty): the view
  // ends there and takes the link for the node it stands for.
  std::string Canonical(const std::string& path) const override {
    std::deque<std::string> todo;
    for (std::string& p : SplitPath(Inside(path))) todo.push_back(std::move(p));
    std::vector<std::string> done;
    int hops = 0;
    while (!todo.empty()) {
      std::string name = std::move(todo.front());
      todo.pop_front();
      if (name == ".") continue;
      if (name == "..") {
        if (!done.empty()) done.pop_back();
        continue;
      }
      done.push_back(name);
      const std::string here = JoinPath(done);
      if (!IsLink(here)) continue;
      if (++hops > 40) return {};
      const std::string target = ReadLink(here);
      const std::vector<std::string> parts = SplitPath(target);
      if (LeavesTheTree(target, parts, done.size() - 1)) continue;
      done.pop_back();
      if (!target.empty() && target[0] == '/') done.clear();
      todo.insert(todo.begin(), parts.begin(), parts.end());
    }
    const std::string result = JoinPath(done);
    std::error_code ec;
    return fs::exists(Real(result), ec) ? result : std::string();
  }

  std::optional<std::string> ReadSmallFile(const std::string& path) const override {
    std::ifstream in(Real(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(1 << 20, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) return std::nullopt;
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
  }

  std::vector<std::string> List(const std::string& folder) const override {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(Real(folder), ec), end; !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  Status Stat(const std::string& path) const override {
    Status s;
    // The links resolved here, so that absolute targets stay below the root.
    const std::string resolved = Canonical(path);
    if (resolved.empty()) return s;
#ifndef _WIN32
    struct stat st {};
    if (::stat(Real(resolved).c_str(), &st) != 0) return s;
    s.exists = true;
    s.mode = st.st_mode & 0777;
    s.uid = st.st_uid;
    s.gid = st.st_gid;
    s.major = major(st.st_dev);
    s.minor = minor(st.st_dev);
    s.inode = st.st_ino;
#else
    std::error_code ec;
    const fs::file_status st = fs::status(Real(resolved), ec);
    if (ec || !fs::exists(st)) return s;
    s.exists = true;
    s.mode = static_cast<unsigned>(st.permissions()) & 0777;
#endif
    return s;
  }

  bool IsLink(const std::string& path) const override {
    std::error_code ec;
    return fs::is_symlink(Real(path), ec);
  }

 private:
  // A path that already names a place below the root (as the COM map gives
  // its entries when its folders lie below the root) is taken as that place.
  std::string Inside(const std::string& path) const {
    if (root_.empty() || path.compare(0, root_.size(), root_) != 0) return path;
    if (path.size() == root_.size()) return "/";
    return path[root_.size()] == '/' ? path.substr(root_.size()) : path;
  }
  std::string Real(const std::string& path) const { return root_ + Inside(path); }

  // Whether a link's target, taken from a folder `depth` names below the
  // root, climbs above the root.
  bool LeavesTheTree(const std::string& target, const std::vector<std::string>& parts,
                     size_t depth) const {
    if (root_.empty() || target.empty() || target[0] == '/') return false;
    long level = static_cast<long>(depth);
    for (const std::string& part : parts) {
      if (part == "..") {
        if (--level < 0) return true;
      } else if (part != ".") {
        ++level;
      }
    }
    return false;
  }

  std::string root_;
};

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

bool StartsWithNumbered(const std::string& name, const std::string& prefix) {
  return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// The USB device above a tty in sysfs: the first folder, going up from the
// tty's device, that holds idVendor (the interface folder lies between).
void AddUsbFacts(const SystemView& view, PortFacts& facts) {
  const std::string tty = BaseName(facts.device);
  std::string folder = view.Canonical("/sys/class/tty/" + tty + "/device");
  for (int up = 0; up < 4 && folder.size() > 1; ++up) {
    if (auto vendor = view.ReadSmallFile(folder + "/idVendor")) {
      facts.usb = true;
      facts.vendorId = Trimmed(*vendor);
      auto read = [&](const char* name) {
        auto text = view.ReadSmallFile(folder + "/" + name);
        return text ? Trimmed(*text) : std::string();
      };
      facts.productId = read("idProduct");
      facts.manufacturer = read("manufacturer");
      facts.product = read("product");
      facts.serial = read("serial");
      return;
    }
    folder = folder.substr(0, folder.rfind('/'));
  }
}

}  // namespace

std::unique_ptr<SystemView> MakeSystemView(std::string root) {
  return std::make_unique<FileSystemView>(root.empty() ? DeviceRoot() : std::move(root));
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<PortFacts> DescribePorts(const SystemView& view, const std::vector<ComPort>& map) {
  // by-id names, by the device they lead to.
  std::vector<std::pair<std::string, std::string>> byId;
  for (const std::string& name : view.List("/dev/serial/by-id")) {
    const std::string link = "/dev/serial/by-id/" + name;
    if (std::string target = view.Canonical(link); !target.empty()) byId.emplace_back(target, link);
  }

  std::vector<PortFacts> ports;
  for (const ComPort& entry : map) {
    PortFacts facts;
    facts.com = entry.number;
    facts.path = entry.device;
#ifdef _WIN32
    // Windows names the port itself ("\\.\COM3"): no link to follow, no sysfs.
    facts.device = entry.device;
    ports.push_back(std::move(facts));
    continue;
#endif
    facts.device = view.Canonical(entry.device);
    if (!facts.device.empty()) {
      if (entry.device.rfind("/dev/serial/by-id/", 0) == 0) facts.byId = entry.device;
      for (const auto& [target, link] : byId) {
        if (facts.byId.empty() && target == facts.device) facts.byId = link;
      }
      if (facts.device.rfind("/dev/", 0) == 0) AddUsbFacts(view, facts);
    }
    ports.push_back(std::move(facts));
  }
  return ports;
}

std::vector<PortFacts> DetectionCandidates(const std::vector<PortFacts>& ports) {
  // 0: a link of the map folder, 1: ttyACM, 2: ttyUSB; -1: not probed.
  auto group = [](const PortFacts& p) {
#ifdef _WIN32
    // Nothing tells a USB serial port from an on-board one by its name: every
    // port of the registry's list is tried, in COM order.
    return p.device.empty() ? -1 : 0;
#endif
    const std::string tty = BaseName(p.device);
    if (p.device.empty() || StartsWithNumbered(tty, "ttyS")) return -1;
    if (p.path != p.device) return 0;
    if (StartsWithNumbered(tty, "ttyACM")) return 1;
    if (StartsWithNumbered(tty, "ttyUSB")) return 2;
    return -1;
  };
  std::vector<PortFacts> candidates;
  for (int g = 0; g <= 2; ++g) {
    std::vector<PortFacts> these;
    for (const PortFacts& p : ports)
      if (group(p) == g) these.push_back(p);
    std::stable_sort(these.begin(), these.end(),
                     [](const PortFacts& a, const PortFacts& b) { return a.com < b.com; });
    candidates.insert(candidates.end(), these.begin(), these.end());
  }
  return candidates;
}

std::string UsbSummary(const PortFacts& f) {
  std::string text;
  auto add = [&text](const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += ' ';
    text += part;
  };
  if (!f.vendorId.empty() && !f.productId.empty()) add(f.vendorId + ":" + f.productId);
  add(f.manufacturer);
  add(f.product);
  if (!f.serial.empty()) {
    if (!text.empty()) text += ',';
    add("serial " + f.serial);
  }
  return text;
}

}  // namespace kelvo
