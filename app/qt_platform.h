// The window's side of the platform: handing URLs and documents to the desktop.
#pragma once

#include "platform/platform.h"

namespace kelvo::app {

// QDesktopServices: the browser for URLs, the associated program for files.
class QtDesktopOpener : public DesktopOpener {
 public:
  bool OpenUrl(const std::string& url) override;
  bool OpenFile(const std::string& path) override;
};

}  // namespace kelvo::app
