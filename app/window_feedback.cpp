#include "app/window_feedback.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>

#include <cstdio>

#include "app/app_identity.h"
#include "app/control_state.h"
#include "app/gauge_widget.h"
#include "ui_main_window.h"

namespace kelvo::app {
namespace {

// At most this much of the receive dump goes into MemoBin at once, so that
// a burst never holds the window up for long; the rest follows at once.
constexpr size_t kDumpChunk = 64 * 1024;

}  // namespace

WindowFeedback::WindowFeedback(QWidget& window, Ui::TForm1& ui) : QObject(&window), window_(window), ui_(ui) {
  dumpTimer_.setSingleShot(true);
  dumpTimer_.setInterval(0);
  connect(&dumpTimer_, &QTimer::timeout, this, [this] { ShowDumpPiece(); });
}

WindowFeedback::~WindowFeedback() { Shutdown(); }

void WindowFeedback::Shutdown() {
  std::lock_guard<std::mutex> lock(mutex_);
  shutdown_ = true;
  answered_.notify_all();
}

void WindowFeedback::Record(const char* what, const std::string& text) {
  if (recorder) recorder(std::string(what) + " | " + text);
}

void WindowFeedback::Post(std::function<void()> step) {
  if (OnWindowThread()) {
    step();
    return;
  }
  QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

bool WindowFeedback::PostAndWait(std::function<void()> step) {
  if (OnWindowThread()) {
    step();
    return true;
  }
  auto done = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(
      this,
      [this, step = std::move(step), done] {
        step();
        std::lock_guard<std::mutex> lock(mutex_);
        *done = true;
        answered_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> lock(mutex_);
  answered_.wait(lock, [&] { return *done || shutdown_; });
  return *done;
}

void WindowFeedback::MemoLine(std::string_view line) {
  Post([this, text = std::string(line)] { AppendLine(false, text); });
}

void WindowFeedback::PortMemoLine(std::string_view line) {
  Post([this, text = std::string(line)] { AppendLine(true, text); });
}

void WindowFeedback::AppendLine(bool portMemo, const std::string& line) {
  Record(portMemo ? "Line Memo1" : "Line Memo_MP", line);
  (portMemo ? ui_.Memo1 : ui_.Memo_MP)->appendPlainText(DisplayText(line));
}

void WindowFeedback::ReceiveDump(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  dump_.append(text);
  if (dumpQueued_) return;
  dumpQueued_ = true;
  if (OnWindowThread()) {
    dumpTimer_.start();
  } else {
    QMetaObject::invokeMethod(&dumpTimer_, qOverload<>(&QTimer::start), Qt::QueuedConnection);
  }
}

void WindowFeedback::FlushMemoBin() {
  do {
    ShowDumpPiece();
  } while (!shownDump_.empty());
}

void WindowFeedback::ShowDumpPiece() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shownDump_.append(dump_);
    dump_.clear();
    dumpQueued_ = false;
  }
  if (shownDump_.empty()) return;
  // A piece at a time; a cut inside a CR LF pair would leave a line break too many.
  size_t take = std::min(shownDump_.size(), kDumpChunk);
  if (take < shownDump_.size() && shownDump_[take - 1] == '\r') ++take;
  QPlainTextEdit* memo = ui_.MemoBin;
  // The memo follows new text while it shows its end; scrolled up by the
  // user, it stays where it was.
  QScrollBar* bar = memo->verticalScrollBar();
  const bool following = bar->value() >= bar->maximum();
  const int shown = bar->value();
  QTextCursor caret = memo->textCursor();
  caret.movePosition(QTextCursor::End);
  caret.insertText(DisplayText(std::string_view(shownDump_).substr(0, take)));
  memo->setTextCursor(caret);
  bar->setValue(following ? bar->maximum() : shown);
  shownDump_.erase(0, take);
  if (!shownDump_.empty()) dumpTimer_.start();
}

void WindowFeedback::BarMoved(const ProgressBar& bar) {
  const int which = bar.Name() == firmwareBar.Name() ? 1 : 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bars_[which] = {bar.MaxValue(), bar.Progress(), true};
    if (barsQueued_) return;
    barsQueued_ = true;
  }
  Post([this] { ShowBars(); });
}

void WindowFeedback::ShowBars() {
  BarState bars[2];
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < 2; ++i) {
      bars[i] = bars_[i];
      bars_[i].changed = false;
    }
    barsQueued_ = false;
  }
  GaugeWidget* gauges[2] = {ui_.CGauge_uart, ui_.CGauge_fwu};
  for (int i = 0; i < 2; ++i)
    if (bars[i].changed) gauges[i]->SetState(bars[i].max, bars[i].progress);
}

void WindowFeedback::SetPhaseText(std::string_view text) {
  Post([this, phase = std::string(text)] {
    Record("Phase", phase);
    ui_.Label_fwu_phase->setText(Q(phase));
  });
}

void WindowFeedback::Notice(std::string_view text, std::string_view caption) {
  PostAndWait([this, box = std::string(text), title = std::string(caption)] { ShowBox(box, title); });
}

bool WindowFeedback::Ask(std::string_view text, std::string_view caption) {
  // The answer outlives a wait that the window's end cut short.
  auto yes = std::make_shared<bool>(false);
  PostAndWait([this, yes, question = std::string(text), title = std::string(caption)] {
    *yes = AskNow(question, title);
  });
  return *yes;
}

void WindowFeedback::ShowBox(const std::string& text, const std::string& caption) {
  FlushMemoBin();
  if (recorder) recorder("Box" + (caption.empty() ? std::string() : " " + caption) + " | " + text);
  ++boxesShown_;
  if (closing) {
    std::fprintf(stderr, "%s\n", S(DisplayText(text)).c_str());
    return;
  }
  const QString title = caption.empty() ? QString::fromLatin1(kApplicationTitle) : Q(caption);
  if (busy_) QApplication::restoreOverrideCursor();
  dialogs_->MessageBox(&window_, DisplayText(text), title);
  if (busy_) QApplication::setOverrideCursor(Qt::WaitCursor);
}

bool WindowFeedback::AskNow(const std::string& text, const std::string& caption) {
  if (closing) return false;
  FlushMemoBin();
  const QString title = caption.empty() ? QString::fromLatin1(kApplicationTitle) : Q(caption);
  if (busy_) QApplication::restoreOverrideCursor();
  const bool yes = dialogs_->AskYesNo(&window_, DisplayText(text), title);
  if (busy_) QApplication::setOverrideCursor(Qt::WaitCursor);
  if (recorder) recorder("Ask" + (caption.empty() ? std::string() : " " + caption) + " | " + text +
                         (yes ? " -> Yes" : " -> No"));
  return yes;
}

void WindowFeedback::Present(const OperationResult& result) {
  for (const std::string& box : result.boxes) ShowBox(box);
}

void WindowFeedback::ShowStatus(const std::string& text) {
  Record("Status", text);
  ui_.StatusBar1->showMessage(Q(text));
}

void WindowFeedback::SetCaption(const std::string& text) {
  Record("Caption", text);
  window_.setWindowTitle(Q(text));
}

void WindowFeedback::SetBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

}  // namespace kelvo::app
