#include "window_transcript.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QVariant>

#include "golden.h"

namespace kelvo::app::test {
namespace {

std::string S(const QString& text) { return text.toUtf8().toStdString(); }

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

// The memos whose text the events and the port lines already tell, and the
// receive dump, which the transcript tells as a digest.
bool IsTold(const QString& name) {
  return name == QLatin1String("Memo_MP") || name == QLatin1String("Memo1") || name == QLatin1String("MemoBin");
}

QString ColorName(const QColor& c) { return c.isValid() ? c.name(QColor::HexRgb) : QStringLiteral("none"); }

}  // namespace

WindowTranscript::WindowTranscript(QWidget& window, QPlainTextEdit& dump)
    : window_(&window), dump_(&dump), before_(Snapshot()), binBefore_(S(dump.toPlainText())) {}

void WindowTranscript::Event(const std::string& line) {
  auto add = [this](const std::string& text) { events_ += kelvo::test::Escaped(normal(text)) + "\n"; };
  if (StartsWith(line, "Line Memo_MP | ")) {
    add(line);
  } else if (StartsWith(line, "Line Memo1 | ")) {
    portLines_ += kelvo::test::Escaped(normal(line.substr(13))) + "\n";
  } else if (StartsWith(line, "Status | ")) {
    // A status set again to what it says is nothing a person sees.
    if (line != lastStatus_) add(line);
    lastStatus_ = line;
  } else if (StartsWith(line, "Phase | ")) {
    if (line != lastPhase_) add(line);
    lastPhase_ = line;
  } else if (StartsWith(line, "Box") || StartsWith(line, "Ask")) {
    add(line);
  }
}

WindowTranscript::States WindowTranscript::Snapshot() const {
  States states;
  if (window_.isNull()) return states;
  QWidget& root = *window_;
  states["(window).title"] = S(root.windowTitle());
  QList<QWidget*> widgets = root.findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    const QString name = w->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || IsTold(name)) continue;
    const std::string key = S(name) + ".";
    auto put = [&](const char* property, const std::string& value) { states[key + property] = value; };
    put("enabled", w->testAttribute(Qt::WA_Disabled) ? "0" : "1");
    put("hidden", w->isHidden() ? "1" : "0");
    if (!w->toolTip().isEmpty()) put("toolTip", S(w->toolTip()));
    if (w->testAttribute(Qt::WA_SetPalette)) {
      const QPalette p = w->palette();
      put("palette", S(ColorName(p.color(QPalette::Window)) + QLatin1Char(' ') + ColorName(p.color(QPalette::Base)) +
                       QLatin1Char(' ') + ColorName(p.color(QPalette::Button)) + QLatin1Char(' ') +
                       ColorName(p.color(QPalette::WindowText))));
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      put("text", S(b->text()));
      if (b->isCheckable()) put("checked", b->isChecked() ? "1" : "0");
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      put("text", S(l->text()));
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      // An edit that is part of a combo box is the combo's text.
      if (qobject_cast<QComboBox*>(e->parentWidget()) == nullptr) put("text", S(e->text()));
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      put("text", S(c->currentText()));
      put("index", std::to_string(c->currentIndex()));
      std::string items;
      for (int i = 0; i < c->count(); ++i) items += (i ? "," : "") + S(c->itemText(i));
      put("items", items);
    } else if (auto* s = qobject_cast<QAbstractSlider*>(w)) {
      put("value", std::to_string(s->value()));
    } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
      put("index", std::to_string(t->currentIndex()));
      for (int i = 0; i < t->count(); ++i)
        put(("tab" + std::to_string(i) + ".enabled").c_str(), t->isTabEnabled(i) ? "1" : "0");
    } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
      if (v->model() != nullptr) put("rows", std::to_string(v->model()->rowCount()));
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
      put("text", S(text->toPlainText()));
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
      put("title", S(g->title()));
      // The radio buttons of a group, by their place in it.
      const QList<QAbstractButton*> buttons = g->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
      for (int i = 0; i < buttons.size(); ++i) {
        if (buttons[i]->objectName().isEmpty() && buttons[i]->isCheckable())
          put(("item" + std::to_string(i) + ".checked").c_str(), buttons[i]->isChecked() ? "1" : "0");
      }
    }
    // A widget of the window's own that tells its state as properties (the gauges).
    for (const char* property : {"value", "maximum", "backColor", "foreColor"}) {
      const QVariant v = w->property(property);
      if (!v.isValid() || qobject_cast<QAbstractSlider*>(w) != nullptr) continue;
      put(property, v.typeId() == QMetaType::QColor ? S(ColorName(v.value<QColor>())) : S(v.toString()));
    }
  }
  return states;
}

std::string WindowTranscript::Text() {
  QApplication::processEvents();  // what the window had still to show
  std::string text = "--- events\n" + events_ + "--- port memo\n" + portLines_ + "--- changed\n";
  const States after = Snapshot();
  for (const auto& [key, value] : after) {
    const auto was = before_.find(key);
    if (was != before_.end() && was->second == value) continue;
    text += kelvo::test::Escaped(key) + " | " + kelvo::test::Escaped(normal(value)) + "\n";
  }
  for (const auto& [key, value] : before_) {
    if (after.find(key) == after.end()) text += kelvo::test::Escaped(key) + " | (gone)\n";
  }
  if (!dump_.isNull()) {
    const std::string now = S(dump_->toPlainText());
    const std::string added = now.rfind(binBefore_, 0) == 0 ? now.substr(binBefore_.size()) : now;
    if (!added.empty()) text += "MemoBin | " + kelvo::test::Digest(added) + "\n";
  }
  return text;
}

}  // namespace kelvo::app::test
