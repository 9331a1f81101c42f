// What the window tests share: one QApplication on the offscreen platform,
// dialogs that answer themselves, and a window whose ports, settings and
// desktop are private to the test.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QSettings>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/form_widgets.h"
#include "app/main_window.h"
#include "ui_main_window.h"
#include "fake_platform.h"
#include "test_home.h"

namespace kelvo::app::test {

QApplication& EnsureApplication();

// Records every box and question; answers questions from `answers` (No when
// empty) and file dialogs from `files` (cancel when empty).
class ScriptedDialogs : public Dialogs {
 public:
  void MessageBox(QWidget*, const QString& text, const QString& caption) override;
  bool AskYesNo(QWidget*, const QString& text, const QString& caption) override;
  QString OpenFileName(QWidget*, const FileDialogRequest& request) override;

  std::vector<std::string> boxes;
  std::vector<std::string> captions;
  std::vector<std::string> questions;
  std::vector<FileDialogRequest> fileRequests;
  std::deque<bool> answers;
  std::deque<QString> files;
  // Runs inside a box, as the window's events would while it is open.
  std::function<void(const std::string&)> whileBoxOpen;
  // Runs inside a question, before it is answered.
  std::function<void(const std::string&)> whileAsked;
};

class RecordingOpener : public DesktopOpener {
 public:
  bool OpenUrl(const std::string& url) override {
    urls.push_back(url);
    return browserStarts;
  }
  bool browserStarts = true;  // false: as where no browser can be started
  bool OpenFile(const std::string& path) override {
    files.push_back(path);
    return fileOpens;
  }
  bool fileOpens = true;  // false: as where no program opens the file
  std::vector<std::string> urls, files;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A window over the test's COM map (TestHome); on the given clock and
  // serial backend (nullptr: the system's).
  std::unique_ptr<TForm1> MakeWindow(Clock* clock = nullptr, SerialBackend* serial = nullptr);
  // COM<n> in the test's map; on Linux a link to an existing path.
  void AddPort(int number, const std::string& target = "/dev/null") { home->AddPort(number, target); }
  void RemovePort(int number) { home->RemovePort(number); }
  // The user's store as the window opens it.
  std::unique_ptr<QSettings> Store() const;
  // Lets the window handle its events for a while.
  static void Spin(int ms);

  std::unique_ptr<TestHome> home;
  ScriptedDialogs dialogs;
  RecordingOpener opener;
};

// What a timer of `ms` started now does while an operation of the window
// waits on the manual clock: `action` runs on the window's thread at the
// first pump of the worker after the clock has moved on by `ms`, and the
// worker waits until it has run.
void AfterOnClock(TForm1& window, const kelvo::test::ManualClock& clock, int ms, std::function<void()> action);

// The lines of one of the window's memos (Memo_MP, Memo1, MemoBin), with
// what the receive dump has still to show.
using MemoField = Memo* Ui::TForm1::*;
std::vector<std::string> MemoLines(TForm1& window, MemoField memo);
bool Contains(const std::vector<std::string>& lines, const std::string& line);

// A click on `button`, and the window's events handled until the operation
// the click started (if any) has ended.
void ClickAndWait(TForm1& window, QAbstractButton* button);

}  // namespace kelvo::app::test
