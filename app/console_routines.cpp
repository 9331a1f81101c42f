/*
 * Carries out the service console's clicks and the key rules of the list-only combo boxes and the
 * PIN edit. The click routines act on the form's widgets and on one flag shared with the channel,
 * rxDumpMuted. For a combo box, InstallListOnlyKeys puts a filter in front of it and its line
 * edit, and the filter asks ListOnlyComboKey what becomes of a typed character.
 */
#include "app/console_routines.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/control_state.h"
#include "app/window_feedback.h"
#include "ui_main_window.h"

namespace kelvo::app {

void ConsoleRoutines::MemoBinDblClick() {
  feedback_.FlushMemoBin();
  ui_.MemoBin->clear();
}

void ConsoleRoutines::Memo1DblClick() { ui_.Memo1->clear(); }

void ConsoleRoutines::Button1Click() {
  for (QObject* child : ui_.GroupBoxTestItems->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w == nullptr || w->objectName().isEmpty()) continue;
    if (auto* box = qobject_cast<QCheckBox*>(w)) SetColor(*box, buttonColor);
    // Advances for each named widget, check box or not: the first gets 0x008000, the next
    // 0x00805F, and a later click goes on from there.
    buttonColor += 95;
  }
}

void ConsoleRoutines::Button_Debug_Dump_UARTClick() {
  channel_.rxDumpMuted = !channel_.rxDumpMuted;
  const uint32_t color = channel_.rxDumpMuted ? colors::Gray : colors::Window;
  SetColor(*ui_.Memo1, color);
  SetColor(*ui_.MemoBin, color);
}

int ListOnlyComboKey(QComboBox& combo, int key) {
  if (key == 13) return key;
  if (key == 32) {
    combo.showPopup();
    return key;
  }
  return 8;
}

namespace {

// Rewrites typed characters on their way into a list-only combo box.
class ListOnlyKeyFilter : public QObject {
 public:
  explicit ListOnlyKeyFilter(QComboBox& combo) : QObject(&combo), combo_(combo) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Only character keys: arrows, Tab, F-keys and shortcuts work as usual.
    if (text.isEmpty() || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    // Tab and Shift+Tab move the focus on; they never reach the key rule.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return false;
    const int ch = text.at(0).unicode();
    if (ch == 13 || ch == 8 || ch == 27 || ch == 9) return false;
    const int passed = ListOnlyComboKey(combo_, ch);
    if (passed == ch) return ch == 32 && combo_.isEditable();  // the blank is not typed in
    // A typed A is swallowed and, as the rule answers 8, the character before the cursor is
    // deleted instead; a box without a line edit only swallows it.
    if (QLineEdit* edit = combo_.lineEdit()) edit->backspace();
    return true;
  }

 private:
  QComboBox& combo_;
};

}  // namespace

void InstallListOnlyKeys(QComboBox& combo) {
  // The combo box is the filter's QObject parent and deletes it.
  auto* filter = new ListOnlyKeyFilter(combo);
  combo.installEventFilter(filter);
  if (combo.lineEdit() != nullptr) combo.lineEdit()->installEventFilter(filter);
}

int PinEditKey(QWidget& sender, int key) {
  if (key != 13) return key;
  QWidget* next = sender.nextInFocusChain();
  // The focus chain is a ring, so coming back to the sender ends the search and leaves the focus
  // alone.
  while (next != nullptr && next != &sender &&
         (!(next->focusPolicy() & Qt::TabFocus) || !next->isEnabled() || !next->isVisible())) {
    next = next->nextInFocusChain();
  }
  if (next != nullptr && next != &sender) next->setFocus(Qt::TabFocusReason);
  return key;
}

}  // namespace kelvo::app
