/*
 * Supplies the Qt implementations behind the platform layer's factory functions.
 */
#include <QCoreApplication>

#include "platform/desktop_programs.h"
#include "app/qt/qt_program_runner.h"

namespace kelvo {

std::unique_ptr<ProgramRunner> MakeProgramRunner() { return std::make_unique<QtProgramRunner>(); }

std::unique_ptr<DesktopOpener> MakeDesktopOpener() { return std::make_unique<XdgDesktopOpener>(); }

// The caller keeps the returned application object alive; argc and argv must outlive it.
std::shared_ptr<void> StartConsoleProgram(int& argc, char** argv) {
  return std::make_shared<QCoreApplication>(argc, argv);
}

}  // namespace kelvo
