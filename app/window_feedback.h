// What the core tells while an operation runs, shown in the window: memo
// lines, the receive dump, the gauges, the firmware phase line, notices and
// questions. The core calls it on the device worker's thread; everything
// reaches the window's thread queued and in the order it was told. A notice
// or a question holds the worker until it has been answered in the window.
// Called on the window's thread, it shows at once.
//
// It is also where the window's own boxes, questions, status texts and
// caption go, so that a test's recorder hears every one of them in order.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/dialogs.h"
#include "feedback/feedback.h"
#include "feedback/operation_result.h"

namespace Ui {
class TForm1;
}

namespace kelvo::app {

class WindowFeedback : public QObject, public Feedback {
  Q_OBJECT
 public:
  WindowFeedback(QWidget& window, Ui::TForm1& ui);
  ~WindowFeedback() override;

  // Feedback, from either thread.
  void MemoLine(std::string_view line) override;
  void PortMemoLine(std::string_view line) override;
  void ReceiveDump(std::string_view text) override;
  void BarMoved(const ProgressBar& bar) override;
  void SetPhaseText(std::string_view text) override;
  void Notice(std::string_view text, std::string_view caption = {}) override;
  bool Ask(std::string_view text, std::string_view caption = {}) override;

  // Runs `step` on the window's thread after everything told before it:
  // at once when called there, queued from the worker.
  void Post(std::function<void()> step);
  // The same for a step that the worker waits for; false when the window
  // went away first (the step did not run).
  bool PostAndWait(std::function<void()> step);

  // The window's own, on its thread.
  void ShowBox(const std::string& text, const std::string& caption = {});
  bool AskNow(const std::string& text, const std::string& caption = {});
  // The boxes that tell how an operation ended.
  void Present(const OperationResult& result);
  void ShowStatus(const std::string& text);
  void SetCaption(const std::string& text);
  // The hourglass while the worker runs; a box shows the arrow while it is open.
  void SetBusy(bool busy);
  bool Busy() const { return busy_; }
  // Writes what the receive dump has received so far into MemoBin.
  void FlushMemoBin();

  void SetDialogs(Dialogs* dialogs) { dialogs_ = dialogs ? dialogs : &qtDialogs_; }
  Dialogs& dialogs() { return *dialogs_; }
  // While the window closes, boxes are written to standard error instead of
  // being shown, and questions are answered No.
  bool closing = false;
  // How many boxes were shown (or written while closing) so far.
  int BoxesShown() const { return boxesShown_; }
  // Hears every line, status, phase, box, question and caption as it is
  // shown ("Line Memo_MP | text", "Status | text", "Box | text", "Ask | text
  // -> Yes", "Phase | text", "Caption | text"): the window's transcript for tests.
  std::function<void(const std::string&)> recorder;

  // Ends every wait of the worker for the window: the window is going away.
  void Shutdown();

 private:
  bool OnWindowThread() const { return std::this_thread::get_id() == windowThread_; }
  void Record(const char* what, const std::string& text);
  void AppendLine(bool portMemo, const std::string& line);
  void ShowBars();
  // One piece of what the receive dump has received, into MemoBin.
  void ShowDumpPiece();

  QWidget& window_;
  Ui::TForm1& ui_;
  const std::thread::id windowThread_ = std::this_thread::get_id();
  QtDialogs qtDialogs_;
  Dialogs* dialogs_ = &qtDialogs_;
  bool busy_ = false;
  int boxesShown_ = 0;

  // Told by the worker, taken by the window's thread.
  std::mutex mutex_;
  std::condition_variable answered_;
  bool shutdown_ = false;
  std::string dump_;            // received text not yet in MemoBin
  bool dumpQueued_ = false;     // a flush of dump_ is queued
  struct BarState {
    int max = 100;
    int progress = 0;
    bool changed = false;
  } bars_[2];                   // receive, firmware
  bool barsQueued_ = false;
  std::string shownDump_;       // the window thread's part, written at the next flush
  QTimer dumpTimer_;
};

}  // namespace kelvo::app
