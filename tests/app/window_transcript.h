// What a window operation showed a person, written down the same way for
// any window whose widgets carry the form's object names:
// - the events in their order, as the window presented them: status texts,
//   phase lines, the message memo's lines, boxes, and questions with their
//   answers (the window hands each to `Event`);
// - the port memo's lines, in their own order;
// - at the end, every named widget whose state differs from the start, by
//   object name and property (its text, enabled, hidden, checked, item
//   index and items, value, palette set on it, tooltip), the window's title,
//   and a digest of what the receive dump gained.
// Intermediate widget states, the cursor and the gauges' steps are not
// written: how a window gets from one state to the next is its own.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <string>

namespace kelvo::app::test {

class WindowTranscript {
 public:
  // Takes the widgets' states now; `dump` is the window's receive dump.
  WindowTranscript(QWidget& window, QPlainTextEdit& dump);

  // One event line as the window's recorder gives it ("Line Memo_MP | text",
  // "Status | text", "Box | text", "Ask | text -> Yes", "Phase | text").
  // Lines of other kinds (the window's own control changes) are left out.
  void Event(const std::string& line);

  // The transcript: the events, the port memo's lines, the widgets changed.
  std::string Text();

  // Applied to every text before it is written (placeholders for a scratch
  // folder or a date, say); none by default.
  std::function<std::string(const std::string&)> normal = [](const std::string& t) { return t; };

 private:
  using States = std::map<std::string, std::string>;  // "Name.property" -> value
  States Snapshot() const;

  QPointer<QWidget> window_;
  QPointer<QPlainTextEdit> dump_;
  States before_;
  std::string events_;
  std::string portLines_;
  std::string lastStatus_ = "\x01";
  std::string lastPhase_ = "\x01";
  std::string binBefore_;
};

}  // namespace kelvo::app::test
