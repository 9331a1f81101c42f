/*
 * Supplies the Windows program runner and desktop opener; a console program needs nothing kept
 * alive, so it gets null.
 */
#include "platform/desktop_programs.h"
#include "platform/win32_programs.h"

namespace kelvo {

std::unique_ptr<ProgramRunner> MakeProgramRunner() { return std::make_unique<Win32ProgramRunner>(); }

std::unique_ptr<DesktopOpener> MakeDesktopOpener() { return std::make_unique<ShellDesktopOpener>(); }

std::shared_ptr<void> StartConsoleProgram(int&, char**) { return nullptr; }

}  // namespace kelvo
