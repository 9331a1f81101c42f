// The window interface of the core over the real widgets: every control is
// found by its form name (the widget's objectName).
#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

#include "app/dialogs.h"
#include "feedback/form.h"

namespace kelvo::app {

// 0x00BBGGRR as the form stores colours; a system colour gives an invalid
// QColor (the widget's own palette).
QColor ToQColor(uint32_t color);
// A text for a memo or a box: CR LF and lone CR become line breaks.
QString DisplayText(std::string_view text);
// Controls the window adds to the form's (the phase line, Cancel) carry this
// property; they are not among a container's Children().
inline constexpr char kWindowAddition[] = "windowAddition";
// A button whose accelerator stays whatever its caption becomes carries its
// key sequence in this property.
inline constexpr char kAccelerator[] = "accelerator";

class QtForm : public Form {
 public:
  explicit QtForm(QWidget& root);

  void MemoLine(std::string_view line) override;
  void PortMemoLine(std::string_view line) override;
  void ReceiveDump(std::string_view text) override;
  void SetStatusText(std::string_view text) override;
  void MessageBox(std::string_view text, std::string_view caption = {}) override;
  bool AskYesNo(std::string_view text, std::string_view caption = {}) override;
  void SetCursor(CursorShape shape) override;

  std::string Text(std::string_view control) const override;
  void SetText(std::string_view control, std::string_view text) override;
  int ItemIndex(std::string_view control) const override;
  void SetItemIndex(std::string_view control, int index) override;
  bool Checked(std::string_view control) const override;
  void SetChecked(std::string_view control, bool checked) override;
  bool Enabled(std::string_view control) const override;
  void SetEnabled(std::string_view control, bool enabled) override;
  // While held, a control shows disabled whatever the form says; what the
  // form says meanwhile is kept (Enabled answers it) and is applied when the
  // hold ends.
  void HoldDisabled(std::string_view control, bool hold);
  void SetVisible(std::string_view control, bool visible) override;
  void SetColor(std::string_view control, uint32_t color) override;
  int Tag(std::string_view control) const override;
  std::vector<std::string> Children(std::string_view control) const override;
  void SetCaption(std::string_view caption) override;
  // A line for the memo of that name.
  void AppendLine(std::string_view memo, std::string_view line);
  // The widget that shows a gauge of the feedback.
  static const char* GaugeControl(const Gauge& gauge);
  void GaugeChanged(const Gauge& gauge) override;
  // Shown under the firmware gauge (Label_fwu_phase).
  void SetPhaseText(std::string_view text) override;

  // The widget of a form name, or nullptr.
  QWidget* Control(std::string_view name) const;
  template <typename T>
  T* As(std::string_view name) const {
    return qobject_cast<T*>(Control(name));
  }
  // The colour last given to a control (colors::Window when none).
  uint32_t Color(std::string_view control) const;
  bool Visible(std::string_view control) const;

  void SetDialogs(Dialogs* dialogs) { dialogs_ = dialogs ? dialogs : &qtDialogs_; }
  Dialogs& dialogs() { return *dialogs_; }
  // While the window closes, boxes are written to standard error instead of
  // being shown, and questions are answered No.
  bool closing = false;
  bool Hourglass() const { return hourglass_; }
  // How many boxes were shown (or written while closing) so far.
  int BoxesShown() const { return boxesShown_; }

  // When set, hears of every feedback call and control change made through
  // this form, one line each ("SetEnabled BitBtn_connect 0", "Box ...") in
  // the order they happen: the window's transcript for tests.
  std::function<void(const std::string&)> recorder;

  // Writes received text held back for MemoBin (it is batched: a transfer
  // dumps every chunk it reads).
  void FlushMemoBin();

 private:
  void Record(std::string_view what, std::string_view control, std::string_view value) const;

  QWidget& root_;
  mutable QHash<QString, QPointer<QWidget>> cache_;
  QtDialogs qtDialogs_;
  Dialogs* dialogs_ = &qtDialogs_;
  bool hourglass_ = false;
  int boxesShown_ = 0;
  std::string pendingBin_;
  QTimer binFlush_;
};

}  // namespace kelvo::app
