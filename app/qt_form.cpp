/*
 * Carries out a form's calls on Qt widgets found by object name: texts, states, colours, memos,
 * dialogs and gauges. A setter such as SetText passes its call to Record, looks the widget up and
 * picks the Qt call by the widget's class; a name without a widget changes nothing, and a getter
 * then gives a fallback value. HoldDisabled, SetEnabled and Enabled share two properties kept on
 * the widget itself. Dump text takes a slower path: ReceiveDump gathers it, and FlushMemoBin moves
 * it into the memo when the timer fires or Text asks for it.
 */
#include "app/qt_form.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

#include <cstdio>

#include "app/app_identity.h"
#include "app/form_widgets.h"
#include "app/gauge_widget.h"

namespace kelvo::app {
namespace {

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string S(const QString& text) { return text.toUtf8().toStdString(); }

// The tab widget that holds `page` as one of its pages, and its index.
QTabWidget* PageOwner(QWidget* page, int* index) {
  // The search starts at the parent because a page lies in the tab widget's inner stack, not
  // directly in the tab widget.
  for (QWidget* w = page->parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
      const int i = tabs->indexOf(page);
      // A control deeper inside a page is no page itself: the nearest tab widget does not know it,
      // so the search ends and *index stays untouched.
      if (i < 0) return nullptr;
      *index = i;
      return tabs;
    }
  }
  return nullptr;
}

}  // namespace

// The low byte is red: 0x000000FF gives (255, 0, 0). For a system colour the result is an invalid
// QColor, which callers test with isValid().
QColor ToQColor(uint32_t color) {
  // System colours (high byte set) are the widget's own palette.
  if ((color & 0xFF000000u) != 0) return {};
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

QString DisplayText(std::string_view text) {
  QString s = Q(text);
  // The pair goes first: with the single '\r' replaced before it, "a\r\nb" would show an empty
  // line between a and b.
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

QtForm::QtForm(QWidget& root) : root_(root) {
  binFlush_.setSingleShot(true);
  // With interval 0 the timer fires once control is back in the event loop, so dumps that arrive
  // in one burst reach the memo as one insertion.
  binFlush_.setInterval(0);
  QObject::connect(&binFlush_, &QTimer::timeout, [this] { FlushMemoBin(); });
}

// Builds "SetText Edit1 | abc", or "Status | ready" when no control is given. Callers record
// before they look the widget up, so calls to absent controls are recorded too.
void QtForm::Record(std::string_view what, std::string_view control, std::string_view value) const {
  if (!recorder) return;
  std::string line(what);
  if (!control.empty()) line.append(1, ' ').append(control);
  recorder(line.append(" | ").append(value));
}

QWidget* QtForm::Control(std::string_view name) const {
  const QString key = Q(name);
  auto it = cache_.find(key);
  // A cached widget may have been destroyed since; its entry is then null and the name is searched
  // again.
  if (it != cache_.end() && !it.value().isNull()) return it.value();
  // findChild looks only at descendants, so the root's own name is compared separately. A name
  // that is not found is not cached and can still match a widget created later.
  QWidget* w = root_.objectName() == key ? &root_ : root_.findChild<QWidget*>(key);
  if (w != nullptr) cache_.insert(key, w);
  return w;
}

void QtForm::MemoLine(std::string_view line) { AppendLine("Memo_MP", line); }

void QtForm::PortMemoLine(std::string_view line) { AppendLine("Memo1", line); }

void QtForm::AppendLine(std::string_view memo, std::string_view line) {
  Record("Line", memo, line);
  if (auto* m = As<QPlainTextEdit>(memo)) m->appendPlainText(DisplayText(line));
}

void QtForm::ReceiveDump(std::string_view text) {
  Record("MemoBin", "", text);
  pendingBin_.append(text);
  if (!binFlush_.isActive()) binFlush_.start();
}

void QtForm::FlushMemoBin() {
  // Text may have emptied the buffer before the timer fires.
  if (pendingBin_.empty()) return;
  auto* memo = As<QPlainTextEdit>("MemoBin");
  if (memo == nullptr) {
    // With no memo to show it, the text is dropped, or the buffer would grow with each dump.
    pendingBin_.clear();
    return;
  }
  // The memo follows new text while it shows its end; scrolled up by the
  // user, it stays where it was.
  QScrollBar* bar = memo->verticalScrollBar();
  // Taken before the insertion, which moves the maximum.
  const bool following = bar->value() >= bar->maximum();
  const int shown = bar->value();
  QTextCursor caret = memo->textCursor();
  caret.insertText(DisplayText(pendingBin_));
  memo->setTextCursor(caret);
  // Setting the caret can scroll the memo, so the position is put right after it.
  bar->setValue(following ? bar->maximum() : shown);
  pendingBin_.clear();
}

void QtForm::SetStatusText(std::string_view text) {
  Record("Status", "", text);
  if (auto* bar = As<QStatusBar>("StatusBar1")) bar->showMessage(Q(text));
}

void QtForm::MessageBox(std::string_view text, std::string_view caption) {
  const QString title = caption.empty() ? QString::fromLatin1(kApplicationTitle) : Q(caption);
  Record("Box", caption, text);
  ++boxesShown_;
  // While the form closes no dialog opens; the text goes to stderr, though the box is still
  // recorded and counted.
  if (closing) {
    std::fprintf(stderr, "%s\n", S(DisplayText(text)).c_str());
    return;
  }
  // The override cursor applies to the whole application, so the hourglass is lifted while the
  // user has to answer and set again afterwards.
  const bool wait = hourglass_;
  if (wait) QApplication::restoreOverrideCursor();
  dialogs_->MessageBox(&root_, DisplayText(text), title);
  if (wait) QApplication::setOverrideCursor(Qt::WaitCursor);
}

bool QtForm::AskYesNo(std::string_view text, std::string_view caption) {
  const QString title = caption.empty() ? QString::fromLatin1(kApplicationTitle) : Q(caption);
  // While closing, the answer is No without a question, and nothing is recorded.
  if (closing) return false;
  const bool wait = hourglass_;
  if (wait) QApplication::restoreOverrideCursor();
  const bool yes = dialogs_->AskYesNo(&root_, DisplayText(text), title);
  if (wait) QApplication::setOverrideCursor(Qt::WaitCursor);
  Record("Ask", caption, std::string(text) + (yes ? " -> Yes" : " -> No"));
  return yes;
}

void QtForm::SetCursor(CursorShape shape) {
  Record("Cursor", "", shape == CursorShape::Hourglass ? "Hourglass" : "Arrow");
  const bool wantHourglass = shape == CursorShape::Hourglass;
  // Qt stacks override cursors. Repeated requests are ignored so that one restore undoes one set:
  // after two Hourglass calls, a single Arrow brings the normal cursor back.
  if (wantHourglass == hourglass_) return;
  hourglass_ = wantHourglass;
  if (wantHourglass) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

std::string QtForm::Text(std::string_view control) const {
  QWidget* w = Control(control);
  if (w == nullptr) return {};
  if (w == &root_) return S(w->windowTitle());
  if (auto* e = qobject_cast<QLineEdit*>(w)) return S(e->text());
  if (auto* c = qobject_cast<QComboBox*>(w)) return S(c->currentText());
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return S(b->text());
  if (auto* l = qobject_cast<QLabel*>(w)) return S(l->text());
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
    // Dump text still waiting for the timer belongs to the memo's text, so it is inserted before
    // the memo is read.
    if (m->objectName() == QLatin1String("MemoBin")) const_cast<QtForm*>(this)->FlushMemoBin();
    return S(m->toPlainText());
  }
  if (auto* s = qobject_cast<QStatusBar*>(w)) return S(s->currentMessage());
  if (auto* s = qobject_cast<QAbstractSlider*>(w)) return std::to_string(s->value());
  if (auto* g = qobject_cast<QGroupBox*>(w)) return S(g->title());
  if (auto* p = qobject_cast<Panel*>(w)) return S(p->Caption());
  int index = -1;
  // Reached only by widgets of none of the classes above: a page that is a group box, say, gives
  // its own title, not its tab's.
  if (QTabWidget* tabs = PageOwner(w, &index)) return S(tabs->tabText(index));
  return {};
}

void QtForm::SetText(std::string_view control, std::string_view text) {
  Record("SetText", control, text);
  QWidget* w = Control(control);
  if (w == nullptr) return;
  const QString t = Q(text);
  if (w == &root_) {
    w->setWindowTitle(t);
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(t);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (c->isEditable()) {
      c->setEditText(t);
    } else {
      // A text that is not in the list gives index -1, which clears the selection.
      c->setCurrentIndex(c->findText(t));
    }
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(t);
    // A caption without '&' would drop the button's accelerator.
    const QVariant accelerator = b->property(kAccelerator);
    if (accelerator.isValid()) b->setShortcut(accelerator.value<QKeySequence>());
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(t);
  } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
    m->setPlainText(DisplayText(text));
  } else if (auto* s = qobject_cast<QStatusBar*>(w)) {
    s->showMessage(t);
  } else if (auto* s = qobject_cast<QAbstractSlider*>(w)) {
    // A text that is no number counts as 0, and the slider limits the value to its range.
    s->setValue(t.toInt());
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(t);
  } else if (auto* p = qobject_cast<Panel*>(w)) {
    p->SetCaption(t);
  } else {
    int index = -1;
    if (QTabWidget* tabs = PageOwner(w, &index)) tabs->setTabText(index, t);
  }
}

int QtForm::ItemIndex(std::string_view control) const {
  // For an unknown name the pointer is null; each cast then yields null too and the result is -1.
  QWidget* w = Control(control);
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentIndex();
  if (auto* r = qobject_cast<RadioGroup*>(w)) return r->ItemIndex();
  if (auto* t = qobject_cast<QTabWidget*>(w)) return t->currentIndex();
  // A track bar's position.
  if (auto* s = qobject_cast<QAbstractSlider*>(w)) return s->value();
  return -1;
}

void QtForm::SetItemIndex(std::string_view control, int index) {
  Record("SetItemIndex", control, std::to_string(index));
  QWidget* w = Control(control);
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    // An index beyond the list selects nothing and leaves the text as it is.
    if (index < c->count()) c->setCurrentIndex(index);
  } else if (auto* r = qobject_cast<RadioGroup*>(w)) {
    r->SetItemIndex(index);
  } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
    t->setCurrentIndex(index);
  } else if (auto* s = qobject_cast<QAbstractSlider*>(w)) {
    s->setValue(index);
  }
}

bool QtForm::Checked(std::string_view control) const {
  auto* b = As<QAbstractButton>(control);
  return b != nullptr && b->isChecked();
}

void QtForm::SetChecked(std::string_view control, bool checked) {
  Record("SetChecked", control, checked ? "1" : "0");
  if (auto* b = As<QAbstractButton>(control)) b->setChecked(checked);
}

namespace {

// Set while HoldDisabled keeps the control disabled. A control never held lacks the property,
// which reads as false.
constexpr char kHeld[] = "heldDisabled";
// The state the form wants meanwhile, applied when the hold ends.
constexpr char kFormEnabled[] = "formEnabled";

}  // namespace

bool QtForm::Enabled(std::string_view control) const {
  QWidget* w = Control(control);
  if (w == nullptr) return false;
  if (w->property(kHeld).toBool()) return w->property(kFormEnabled).toBool();
  // The control's own setting, as the form keeps it; a disabled parent does
  // not change it.
  return !w->testAttribute(Qt::WA_ForceDisabled);
}

// Disables a control over the form's own setting. If the form calls SetEnabled(false) on an
// enabled control during the hold, the release leaves it disabled. Holds don't nest: a second one
// returns early, as it would otherwise save the held state as the form's, and one release ends the
// hold.
void QtForm::HoldDisabled(std::string_view control, bool hold) {
  QWidget* w = Control(control);
  if (w == nullptr || w->property(kHeld).toBool() == hold) return;
  if (hold) {
    // Must be read before setEnabled(false) below, which sets this attribute.
    w->setProperty(kFormEnabled, !w->testAttribute(Qt::WA_ForceDisabled));
    w->setProperty(kHeld, true);
    w->setEnabled(false);
  } else {
    w->setProperty(kHeld, false);
    w->setEnabled(w->property(kFormEnabled).toBool());
  }
}

void QtForm::SetEnabled(std::string_view control, bool enabled) {
  Record("SetEnabled", control, enabled ? "1" : "0");
  QWidget* w = Control(control);
  if (w == nullptr) return;
  if (w->property(kHeld).toBool()) {
    // Only remembered: the control stays disabled until the hold is released, while Enabled
    // already reports the new value.
    w->setProperty(kFormEnabled, enabled);
    return;
  }
  w->setEnabled(enabled);
  // The window draws a page's caption by the pages' state: its tab is
  // drawn again.
  int index = -1;
  if (QTabWidget* tabs = PageOwner(w, &index)) tabs->tabBar()->update();
}

bool QtForm::Visible(std::string_view control) const {
  QWidget* w = Control(control);
  if (w == nullptr) return false;
  int index = -1;
  // The tab widget hides the pages that are not current, so for a page the tab's visibility
  // counts, not the widget's.
  if (QTabWidget* tabs = PageOwner(w, &index)) return tabs->isTabVisible(index);
  // Tells the control's own setting: one inside a hidden parent still counts as visible.
  return !w->isHidden();
}

void QtForm::SetVisible(std::string_view control, bool visible) {
  Record("SetVisible", control, visible ? "1" : "0");
  QWidget* w = Control(control);
  if (w == nullptr) return;
  int index = -1;
  if (QTabWidget* tabs = PageOwner(w, &index)) {
    tabs->setTabVisible(index, visible);
    return;
  }
  w->setVisible(visible);
}

uint32_t QtForm::Color(std::string_view control) const {
  QWidget* w = Control(control);
  if (w == nullptr) return colors::Window;
  const QVariant v = w->property("Color");
  return v.isValid() ? v.toUInt() : colors::Window;
}

void QtForm::SetColor(std::string_view control, uint32_t color) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(color));
  Record("SetColor", control, hex);
  QWidget* w = Control(control);
  if (w == nullptr) return;
  // The raw value is kept for Color, since a system colour could not be read back from the
  // palette.
  w->setProperty("Color", QVariant::fromValue(color));
  const QColor c = ToQColor(color);
  if (w == &root_) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window,
                 c.isValid() ? c : QApplication::palette(w).color(QPalette::Button));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    return;
  }
  // Starting from the application's palette drops what an earlier colour set, so a system colour
  // restores the normal look.
  QPalette pal = QApplication::palette(w);
  if (c.isValid()) {
    // Input fields paint their background with Base, other controls with Window or Button.
    if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QLineEdit*>(w) ||
        qobject_cast<QComboBox*>(w)) {
      pal.setColor(QPalette::Base, c);
    } else {
      pal.setColor(QPalette::Window, c);
      pal.setColor(QPalette::Button, c);
      // Captions stay readable on a dark colour (the self-test's green).
      if (c.lightness() < 128) {
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
          pal.setColor(QPalette::Active, role, Qt::white);
          pal.setColor(QPalette::Inactive, role, Qt::white);
          pal.setColor(QPalette::Disabled, role, QColor(200, 200, 200));
        }
      }
      w->setAutoFillBackground(true);
    }
  } else if (!qobject_cast<Panel*>(w)) {
    w->setAutoFillBackground(false);
  }
  w->setPalette(pal);
}

int QtForm::Tag(std::string_view control) const {
  // A gauge's tag comes from the gauge object, so it can be read even without a widget.
  if (control == GaugeControl(receiveGauge)) return receiveGauge.Tag();
  if (control == GaugeControl(firmwareGauge)) return firmwareGauge.Tag();
  QWidget* w = Control(control);
  return w == nullptr ? 0 : w->property("Tag").toInt();
}

std::vector<std::string> QtForm::Children(std::string_view control) const {
  std::vector<std::string> names;
  QWidget* w = Control(control);
  if (w == nullptr) return names;
  if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
    // Pages are children of the inner stack, so the loop over children below would miss them; here
    // they come in tab order.
    for (int i = 0; i < tabs->count(); ++i) names.push_back(S(tabs->widget(i)->objectName()));
    return names;
  }
  for (QObject* child : w->children()) {
    auto* cw = qobject_cast<QWidget*>(child);
    // Names beginning with "qt_" belong to Qt's internal helper widgets.
    if (cw == nullptr || cw->objectName().isEmpty() || cw->objectName().startsWith("qt_")) continue;
    if (cw->property(kWindowAddition).toBool()) continue;
    names.push_back(S(cw->objectName()));
  }
  return names;
}

void QtForm::SetCaption(std::string_view caption) {
  Record("Caption", "", caption);
  root_.setWindowTitle(Q(caption));
}

void QtForm::SetPhaseText(std::string_view text) {
  Record("Phase", "", text);
  if (auto* l = As<QLabel>("Label_fwu_phase")) l->setText(Q(text));
}

const char* QtForm::GaugeControl(const Gauge& gauge) {
  // A gauge with any name other than "firmware" is shown in CGauge_uart.
  return gauge.Name() == "firmware" ? "CGauge_fwu" : "CGauge_uart";
}

void QtForm::GaugeChanged(const Gauge& gauge) {
  Record("Gauge", GaugeControl(gauge),
         std::to_string(gauge.Progress()) + "/" + std::to_string(gauge.MaxValue()));
  if (auto* g = As<GaugeWidget>(GaugeControl(gauge))) g->SetState(gauge.MaxValue(), gauge.Progress());
}

}  // namespace kelvo::app
