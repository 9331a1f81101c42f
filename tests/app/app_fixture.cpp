#include "app_fixture.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <chrono>
#include <thread>

namespace kelvo::app::test {

QApplication& EnsureApplication() {
  static QApplication* application = [] {
    // Offscreen, unless KELVO_TEST_QPA names another platform: the Windows
    // build's caption checks run once more on the windows platform, as the
    // offscreen one has no fonts there. (Wine hands no QT_* variable of the
    // environment to a Windows program.)
    const QByteArray platform = qgetenv("KELVO_TEST_QPA");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *application;
}

void ScriptedDialogs::MessageBox(QWidget*, const QString& text, const QString& caption) {
  boxes.push_back(text.toStdString());
  captions.push_back(caption.toStdString());
  if (whileBoxOpen) whileBoxOpen(text.toStdString());
}

bool ScriptedDialogs::AskYesNo(QWidget*, const QString& text, const QString&) {
  questions.push_back(text.toStdString());
  // Runs before the queue is looked at, so the hook can still push the answer to this very
  // question.
  if (whileAsked) whileAsked(text.toStdString());
  if (answers.empty()) return false;
  const bool a = answers.front();
  answers.pop_front();
  return a;
}

QString ScriptedDialogs::OpenFileName(QWidget*, const FileDialogRequest& request) {
  fileRequests.push_back(request);
  if (files.empty()) return {};
  QString f = files.front();
  files.pop_front();
  return f;
}

void WindowTest::SetUp() {
  EnsureApplication();
  home = std::make_unique<TestHome>();
}

void WindowTest::TearDown() {
  // Events still queued are handled while the test's home exists.
  QApplication::processEvents();
  home.reset();
}

std::unique_ptr<TForm1> WindowTest::MakeWindow(Clock* clock, SerialBackend* serial) {
  TForm1::Options options;
  options.ports = home->Roots();
  options.dialogs = &dialogs;
  options.opener = &opener;
  options.clock = clock;
  options.serial = serial;
  return std::make_unique<TForm1>(options);
}

std::unique_ptr<QSettings> WindowTest::Store() const {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     QStringLiteral("Varnhold"), QStringLiteral("DRIMOFWUP"));
}

void WindowTest::Spin(int ms) {
  QElapsedTimer t;
  t.start();
  // With ms at 0 the loop body does not run, so no events are handled.
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::vector<std::string> MemoLines(TForm1& window, MemoField memo) {
  QApplication::processEvents();
  window.feedback().FlushMemoBin();
  std::vector<std::string> lines;
  // Empty parts are kept: an empty memo gives one empty line, and text ending in a newline gives a
  // last empty one.
  for (const QString& l : (window.ui().*memo)->toPlainText().split(QLatin1Char('\n'))) lines.push_back(l.toStdString());
  return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void ClickAndWait(TForm1& window, QAbstractButton* button) {
  button->click();
  window.WaitForIdle();
}

void AfterOnClock(TForm1& window, const kelvo::test::ManualClock& clock, int ms, std::function<void()> action) {
  // The clock counts 1000 per millisecond: with now at 5000 and ms 20, due is 25000.
  const int64_t due = clock.now + int64_t{ms} * 1000;
  std::function<void()> before = window.pump().atPump;
  // The hook holds window and clock by reference, so both must outlive it. An earlier hook is
  // called first on each pump, which lets several timers stack.
  window.pump().atPump = [&window, &clock, due, before, action, fired = false]() mutable {
    if (before) before();
    if (fired || clock.now < due) return;
    // Set before the action, so a pump reached while it runs cannot start it again.
    fired = true;
    window.feedback().PostAndWait(action);
  };
}

}  // namespace kelvo::app::test
