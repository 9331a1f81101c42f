/*
 * Runs an external program to its end while the message pump keeps turning, and sorts the ending
 * into one status; the exit code is filled in only for a normal exit. The openers instead launch
 * xdg-open detached and do not wait for it.
 */
#include "frontend/qt_program_runner.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace kelvo {

ProgramOutcome QtProgramRunner::Run(const std::string& program, const std::vector<std::string>& args,
                                    int timeoutMs, MessagePump& pump) {
  ProgramOutcome outcome;
  const QString found = QStandardPaths::findExecutable(QString::fromStdString(program));
  // A name with a slash may be a path the search missed, so it still goes to QProcess, where a
  // failure becomes FailedToStart.
  if (found.isEmpty() && program.find('/') == std::string::npos) {
    outcome.status = ProgramOutcome::Status::NotFound;
    return outcome;
  }
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  // A program that reads its input gets end of file at once instead of waiting.
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(found.isEmpty() ? QString::fromStdString(program) : found, list);
  if (!process.waitForStarted(10000)) {
    outcome.status = ProgramOutcome::Status::FailedToStart;
    outcome.errorOutput = process.errorString().toStdString();
    return outcome;
  }
  QElapsedTimer timer;
  timer.start();
  while (!process.waitForFinished(20)) {
    // waitForFinished also returns false for a process that has already ended; without this check
    // the loop would run on to the timeout.
    if (process.state() == QProcess::NotRunning) break;
    pump.PumpMessages();
    if (timer.elapsed() > timeoutMs) {
      process.kill();
      process.waitForFinished(2000);
      outcome.status = ProgramOutcome::Status::TimedOut;
      outcome.errorOutput = QString::fromLocal8Bit(process.readAllStandardError()).toStdString();
      return outcome;
    }
  }
  outcome.errorOutput = QString::fromLocal8Bit(process.readAllStandardError()).toStdString();
  if (process.exitStatus() == QProcess::CrashExit) {
    outcome.status = ProgramOutcome::Status::Crashed;
    return outcome;
  }
  outcome.status = ProgramOutcome::Status::Exited;
  outcome.exitCode = process.exitCode();
  return outcome;
}

bool XdgDesktopOpener::OpenUrl(const std::string& url) {
  // True means only that xdg-open was started, not that the page opened.
  return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(url)});
}

bool XdgDesktopOpener::OpenFile(const std::string& path) {
  return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(path)});
}

}  // namespace kelvo
