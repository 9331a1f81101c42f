#include <atomic>
#include "app/qt/qt_program_runner.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace kelvo {

namespace {

class QtStartedProgram : public StartedProgram {
 public:
  QtStartedProgram(const std::string& program, const std::vector<std::string>& args) {
    const QString found = QStandardPaths::findExecutable(QString::fromStdString(program));
    if (found.isEmpty() && program.find('/') == std::string::npos) {
      early_ = ProgramOutcome{ProgramOutcome::Status::NotFound, -1, {}};
      return;
    }
    QStringList list;
    for (const std::string& a : args) list << QString::fromStdString(a);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.start(found.isEmpty() ? QString::fromStdString(program) : found, list);
    timer_.start();
  }

  ~QtStartedProgram() override { End(); }

  ProgramOutcome Wait(int timeoutMs, MessagePump& pump, const std::atomic<bool>& stop) override {
    if (early_) return *early_;
    ProgramOutcome outcome;
    // A program started beside another may have started and even ended
    // while the other's wait pumped the event loop: then it is no longer
    // Starting, and only the error it recorded tells whether it ever ran.
    const bool failed = process_.state() == QProcess::Starting
                            ? !process_.waitForStarted(10000)
                            : process_.error() == QProcess::FailedToStart;
    if (failed) {
      outcome.status = ProgramOutcome::Status::FailedToStart;
      outcome.errorOutput = process_.errorString().toStdString();
      return outcome;
    }
    while (!process_.waitForFinished(20)) {
      if (process_.state() == QProcess::NotRunning) break;
      pump.PumpMessages();
      if (stop || timer_.elapsed() > timeoutMs) {
        End();
        outcome.status = stop ? ProgramOutcome::Status::Stopped : ProgramOutcome::Status::TimedOut;
        outcome.errorOutput = ErrorText();
        return outcome;
      }
    }
    outcome.errorOutput = ErrorText();
    if (process_.exitStatus() == QProcess::CrashExit) {
      outcome.status = ProgramOutcome::Status::Crashed;
      return outcome;
    }
    outcome.status = ProgramOutcome::Status::Exited;
    outcome.exitCode = process_.exitCode();
    return outcome;
  }

 private:
  // Kills a program that still runs and waits for its end, so that it
  // writes nothing after it was given up.
  void End() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
  }

  std::string ErrorText() {
    return QString::fromLocal8Bit(process_.readAllStandardError()).toStdString();
  }

  QProcess process_;
  QElapsedTimer timer_;
  std::optional<ProgramOutcome> early_;
};

}  // namespace

std::unique_ptr<StartedProgram> QtProgramRunner::Start(const std::string& program,
                                                       const std::vector<std::string>& args) {
  return std::make_unique<QtStartedProgram>(program, args);
}

ProgramOutcome QtProgramRunner::Run(const std::string& program, const std::vector<std::string>& args,
                                    int timeoutMs, MessagePump& pump, const std::atomic<bool>& stop) {
  return QtStartedProgram(program, args).Wait(timeoutMs, pump, stop);
}

bool XdgDesktopOpener::OpenUrl(const std::string& url) {
  return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(url)});
}

bool XdgDesktopOpener::OpenFile(const std::string& path) {
  // A file:// URL of the absolute path: xdg-open takes a bare name that
  // looks like a URL ("mailto:x@y.kml") for one.
  const QString absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
  return QProcess::startDetached(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(absolute).toString()});
}

}  // namespace kelvo
