// A connection's display for tests: what it is told to show, kept.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device/connection.h"

namespace kelvo::test {

// What a connection tells its display, kept as values and, in order, as
// lines: "info <serial> <user> <points> <capacity>", "version <text>",
// "pages on|off", "file <name>", "button up|down", "choices on|off",
// "dump shown", "ended". The caption the window would show for the device
// identified last (ConnectedCaption), and how often the port opened for a
// connect ("Connecting device..."), are kept apart from the lines.
struct ShownConnection {
  explicit ShownConnection(Connection& connection) {
    ConnectionDisplay& d = connection.display;
    d.connecting = [this] { ++connecting; };
    d.identified = [this](const DeviceInfo& i) { caption = ConnectedCaption(i); };
    d.info = [this](const DeviceInfo& i) {
      info = i;
      events.push_back("info " + std::to_string(i.serialNumber) + " " + i.userName + " " +
                       std::to_string(i.pointsLogged) + " " + std::to_string(i.logCapacity));
    };
    d.version = [this](const std::string& v) { events.push_back("version " + v); };
    d.pages = [this](bool on, OperationMode) {
      pages = on;
      events.push_back(on ? "pages on" : "pages off");
    };
    d.logFile = [this](const std::string& f) {
      logFile = f;
      events.push_back("file " + f);
    };
    d.button = [this](bool up) { events.push_back(up ? "button up" : "button down"); };
    d.choices = [this](bool on) { events.push_back(on ? "choices on" : "choices off"); };
    d.dumpShown = [this] { events.push_back("dump shown"); };
    d.ended = [this] { events.push_back("ended"); };
  }
  std::vector<std::string> events;
  std::optional<DeviceInfo> info;  // the last shown
  std::optional<bool> pages;       // the last state shown
  std::string logFile;
  std::string caption;  // empty until a device was identified
  int connecting = 0;   // times the port opened for a connect
};

}  // namespace kelvo::test
