#include <windows.h>
#include <dbt.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>
#include <QWinEventNotifier>

#include "app/device_change_watch.h"
#include "platform/win32_text.h"

namespace kelvo::app {
namespace {

// The USB device interface class: every USB device that arrives or leaves.
constexpr GUID kUsbDeviceInterface = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// WM_DEVICECHANGE, whatever its event code, marks the list stale; the
// registration makes Windows send it for USB devices, and Windows sends
// DBT_DEVNODES_CHANGED to every top-level window besides.
//
// The serial-port map itself (HKLM\HARDWARE\DEVICEMAP, where SERIALCOMM is
// made when the first port appears) is watched too: a port driver writes it
// when its port comes or goes, so the list also follows a port that brings
// no USB notification (a virtual or Bluetooth port, a port under Wine). A
// port list of the tests' own (ComMapRoots::registryKey) is watched instead.
class Win32Watch : public DeviceChangeWatch, public QAbstractNativeEventFilter {
 public:
  Win32Watch(QWidget& window, const ComMapRoots& roots, std::function<void()> changed)
      : window_(window), roots_(roots), changed_(std::move(changed)) {}

  ~Win32Watch() override {
    QCoreApplication::instance()->removeNativeEventFilter(this);
    delete keyNotifier_;
    if (notification_ != nullptr) UnregisterDeviceNotification(notification_);
    if (key_ != nullptr) RegCloseKey(key_);
    if (keyEvent_ != nullptr) CloseHandle(keyEvent_);
  }

  bool Start() override {
    QCoreApplication::instance()->installNativeEventFilter(this);
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kUsbDeviceInterface;
    notification_ = RegisterDeviceNotificationW(reinterpret_cast<HANDLE>(window_.winId()), &filter,
                                                DEVICE_NOTIFY_WINDOW_HANDLE);
    const bool mapWatched = WatchPortMap();
    return notification_ != nullptr || mapWatched;
  }

  std::vector<std::string> Watched() const override {
    std::vector<std::string> what;
    if (notification_ != nullptr) what.push_back("USB device interface {A5DCBF10-6530-11D2-901F-00C04FB951ED}");
    if (keyNotifier_ != nullptr)
      what.push_back(roots_.registryKey.empty() ? "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP"
                                                : "HKEY_CURRENT_USER\\" + roots_.registryKey);
    return what;
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType == "windows_generic_MSG" && static_cast<const MSG*>(message)->message == WM_DEVICECHANGE)
      changed_();
    return false;  // the window's normal handling goes on
  }

 private:
  bool WatchPortMap() {
    const LONG opened =
        roots_.registryKey.empty()
            ? RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP", 0, KEY_NOTIFY, &key_)
            : RegCreateKeyExW(HKEY_CURRENT_USER, win32::Widen(roots_.registryKey).c_str(), 0, nullptr, 0,
                              KEY_NOTIFY, nullptr, &key_, nullptr);
    if (opened != ERROR_SUCCESS) {
      key_ = nullptr;
      return false;
    }
    keyEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (keyEvent_ == nullptr || !Arm()) return false;
    keyNotifier_ = new QWinEventNotifier(keyEvent_);
    QObject::connect(keyNotifier_, &QWinEventNotifier::activated, keyNotifier_, [this] {
      Arm();  // a notification is one-shot
      changed_();
    });
    return true;
  }

  bool Arm() {
    return RegNotifyChangeKeyValue(key_, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, keyEvent_,
                                   TRUE) == ERROR_SUCCESS;
  }

  QWidget& window_;
  ComMapRoots roots_;
  std::function<void()> changed_;
  HDEVNOTIFY notification_ = nullptr;
  HKEY key_ = nullptr;
  HANDLE keyEvent_ = nullptr;
  QWinEventNotifier* keyNotifier_ = nullptr;
};

}  // namespace

std::unique_ptr<DeviceChangeWatch> MakeDeviceChangeWatch(QWidget& window, const ComMapRoots& roots,
                                                         std::function<void()> changed) {
  return std::make_unique<Win32Watch>(window, roots, std::move(changed));
}

}  // namespace kelvo::app
