// How the front ends start other programs (GPSBabel) and open documents on
// this platform: QProcess and xdg-open with Qt (desktop_programs_qt.cpp),
// CreateProcessW and ShellExecuteW on Windows (desktop_programs_win32.cpp).
#pragma once

#include <memory>

#include "platform/platform.h"

namespace kelvo {

std::unique_ptr<ProgramRunner> MakeProgramRunner();
std::unique_ptr<DesktopOpener> MakeDesktopOpener();

// What a program without a window keeps alive for its whole run so that the
// runner works (Qt's core application; nothing on Windows). Made first thing
// in main.
std::shared_ptr<void> StartConsoleProgram(int& argc, char** argv);

}  // namespace kelvo
