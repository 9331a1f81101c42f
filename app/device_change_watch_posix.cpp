/*
 * Turns directory changes reported by QFileSystemWatcher into calls of the caller's callback. The
 * callback is connected at construction, but no folder is watched until Start adds it. Watched
 * reads the folders back from the watcher, so it names those that were accepted.
 */
#include <QDir>
#include <QFileSystemWatcher>

#include <filesystem>
#include <system_error>

#include "app/device_change_watch.h"

namespace kelvo::app {
namespace {

// A device node that comes or goes changes /dev; a link made or removed in
// the COM map folder changes that folder.
class FolderWatch : public DeviceChangeWatch {
 public:
  FolderWatch(const ComMapRoots& roots, std::function<void()> changed) : roots_(roots) {
    QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &watcher_,
                     [changed = std::move(changed)] { changed(); });
  }

  bool Start() override {
    const std::string mapFolder = roots_.mapFolder.empty() ? DefaultComMapFolder() : roots_.mapFolder;
    std::error_code ec;
    // A folder has to exist to be watched, so the map folder is made first. With `ec` a failure
    // does not throw; the exists check below then passes the folder over.
    std::filesystem::create_directories(mapFolder, ec);
    bool any = false;
    // One watched folder is enough for true.
    for (const std::string& folder : {roots_.devFolder, mapFolder}) {
      if (QDir(QString::fromStdString(folder)).exists() && watcher_.addPath(QString::fromStdString(folder))) {
        any = true;
      }
    }
    return any;
  }

  std::vector<std::string> Watched() const override {
    std::vector<std::string> folders;
    for (const QString& d : watcher_.directories()) folders.push_back(d.toStdString());
    return folders;
  }

 private:
  ComMapRoots roots_;
  QFileSystemWatcher watcher_;
};

}  // namespace

std::unique_ptr<DeviceChangeWatch> MakeDeviceChangeWatch(QWidget&, const ComMapRoots& roots,
                                                         std::function<void()> changed) {
  return std::make_unique<FolderWatch>(roots, std::move(changed));
}

}  // namespace kelvo::app
