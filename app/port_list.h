// The port selector's list: the serial ports of the COM map as "COM%3d"
// entries in numeric order, rebuilt after a device change by the one-second
// timer or when the list drops down; a new port that is not the selected one
// is announced in a box.
#pragma once

#include <QComboBox>
#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/device_change_watch.h"
#include "ports/com_map.h"
#include "feedback/feedback.h"

namespace kelvo::app {

inline constexpr size_t kPortTableCapacity = 256;

// "COM%3d".
QString PortEntryText(int number);

class PortList : public QObject {
  Q_OBJECT
 public:
  // selectedPort: the number of the port chosen in the selector.
  // keepSelection: true while the selected port must stay as it is even
  // when it leaves the list (a connection or an operation uses it); it is
  // selected again when it comes back.
  PortList(Feedback& feedback, ComMapRoots roots, std::function<int()> selectedPort,
           std::function<bool()> keepSelection = {});

  // Fills the port table from the COM map: the count, or -1 when the map
  // cannot be read.
  int ReadSerialCommPorts();
  // Rebuilds the port-name list and copies it, sorted, into the combo box.
  void RefreshPortList(QComboBox& target);
  // Starts the platform's device-change watch for `window`
  // (device_change_watch.h); a change marks the list stale. False when
  // nothing could be registered.
  bool RegisterDeviceChangeNotification(QWidget& window);

  // The one-second tick.
  void Timer1Timer(QComboBox& target);
  // The selector's list is about to drop down.
  void ComboBox_COMDropDown(QComboBox& target);
  // A device came or went. One that goes while the selected port is in use
  // (a device rebooting under an operation) keeps the selection at the next
  // rebuild, even when that comes after the operation has ended.
  void DeviceChanged() {
    portListStale = true;
    if (keepSelection_ && keepSelection_()) changedInUse_ = true;
  }
  // The form's rescan routine, bound to no control: a rescan at the next tick.
  void Button_scan_portClick() { portListStale = true; }

  bool portListStale = true;
  bool rebuildGuard = false;
  bool firstRebuild = true;

  // The last scan: port names in map order, and each one's device path.
  std::vector<std::string> portTable;
  std::map<int, std::string> devicePaths;
  const QStringList& Names() const { return names_; }
  const ComMapRoots& roots() const { return roots_; }
  // What the device-change watch watches (empty before it is started).
  std::vector<std::string> Watched() const { return watch_ ? watch_->Watched() : std::vector<std::string>{}; }

 private:
  Feedback& feedback_;
  ComMapRoots roots_;
  std::function<int()> selectedPort_;
  std::function<bool()> keepSelection_;
  // A device change came while the selected port was in use.
  bool changedInUse_ = false;
  bool KeepSelection() const { return changedInUse_ || (keepSelection_ && keepSelection_()); }
  QStringList names_;
  bool namesCreated_ = false;
  std::unique_ptr<DeviceChangeWatch> watch_;
};

}  // namespace kelvo::app
