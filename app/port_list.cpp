#include "app/port_list.h"

#include <algorithm>

#include "device/connection.h"

namespace kelvo::app {

QString PortEntryText(int number) { return QString::asprintf("COM%3d", number); }

PortList::PortList(Feedback& form, ComMapRoots roots, std::function<int()> selectedPort,
                   std::function<bool()> keepSelection)
    : feedback_(form),
      roots_(std::move(roots)),
      selectedPort_(std::move(selectedPort)),
      keepSelection_(std::move(keepSelection)) {}

int PortList::ReadSerialCommPorts() {
  const int n = kelvo::ReadSerialCommPorts(portTable, kPortTableCapacity, roots_);
  // A failed scan returns before the paths are cleared, so those of the last good scan remain for
  // the tooltips.
  if (n < 0) return n;
  devicePaths.clear();
  if (auto map = ReadComMap(roots_)) {
    for (const ComPort& p : *map) devicePaths[p.number] = p.device;
  }
  return n;
}

void PortList::RefreshPortList(QComboBox& target) {
  namesCreated_ = true;
  const int n = ReadSerialCommPorts();
  if (n >= 0) {
    names_.clear();
    for (const std::string& entry : portTable) {
      const int number = PortNumberOfText(entry);
      const QString name = PortEntryText(number);
      names_.append(name);
      if (!firstRebuild && target.count() > 0 && n > target.count() &&
          target.findText(name, Qt::MatchFixedString) < 0 && number != selectedPort_()) {
        feedback_.Notice("New device plugged in port " + name.toStdString() +
                     "\rPlease check COM port selection again!");
      }
    }
  }
  // Blanks sort before digits, so "COM  3" < "COM 10" < "COM100".
  names_.sort(Qt::CaseInsensitive);

  const QString text = target.currentText();
  // Whether the selected port was one of the list: a port that was never
  // listed (a remembered or given one) stays as it is written.
  const bool wasListed = target.findText(text, Qt::MatchExactly) >= 0;
  target.blockSignals(true);
  target.clear();
  for (const QString& name : names_) {
    target.addItem(name);
    const auto path = devicePaths.find(PortNumberOfText(name.toStdString()));
    if (path != devicePaths.end()) {
      target.setItemData(target.count() - 1, QString::fromStdString(path->second), Qt::ToolTipRole);
    }
  }
  // Clearing the list keeps the selector's text.
  const int same = target.findText(text, Qt::MatchExactly);
  target.setCurrentIndex(same);
  if (target.isEditable()) target.setEditText(text);
  // A listed port that left shows what the list holds now, unless a
  // connection or an operation uses it, or did when it left (a rebooting
  // device comes back, and is selected again then).
  if (same < 0 && wasListed && !KeepSelection()) {
    target.setCurrentIndex(target.count() > 0 ? 0 : -1);
    if (target.isEditable() && target.count() == 0) target.setEditText(QString());
  }
  target.blockSignals(false);
  changedInUse_ = false;
  firstRebuild = false;
}

bool PortList::RegisterDeviceChangeNotification(QWidget& window) {
  watch_ = MakeDeviceChangeWatch(window, roots_, [this] { DeviceChanged(); });
  return watch_->Start();
}

void PortList::Timer1Timer(QComboBox& target) {
  if (portListStale && !rebuildGuard) {
    rebuildGuard = true;
    portListStale = false;
    feedback_.MemoLine("Device changed, com ports rescaned!!!\n");
    RefreshPortList(target);
    for (int i = 0; i < target.count(); ++i) feedback_.PortMemoLine(target.itemText(i).toStdString());
    rebuildGuard = false;
  }
  portListStale = false;
}

void PortList::ComboBox_COMDropDown(QComboBox& target) {
  if (portListStale) {
    // The first port is chosen unless the selected one is in use: an
    // operation waiting for its device to come back goes on with it.
    const bool keep = KeepSelection();
    RefreshPortList(target);
    if (!keep) target.setCurrentIndex(0);
  }
  portListStale = false;
}

}  // namespace kelvo::app
