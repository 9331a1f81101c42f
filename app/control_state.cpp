/*
 * Sets and reads the colour, enabled state and visibility of single widgets in the form's own
 * terms, and converts text between UTF-8 and Qt. The raw colour, the hold count and the enabled
 * state the form wants are kept as dynamic properties on the widget itself, so they live and die
 * with it. Enabling a held widget by any way other than SetEnabled breaks the hold, because Hold
 * and Release rely on those properties.
 */
#include "app/control_state.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>

#include "app/form_widgets.h"

namespace kelvo::app {
namespace {

constexpr char kHolds[] = "holds";
constexpr char kFormEnabled[] = "formEnabled";
constexpr char kColor[] = "Color";

// The tab widget that holds `page` as one of its pages, and its index.
QTabWidget* PageOwner(const QWidget& page, int* index) {
  for (QWidget* w = page.parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
      const int i = tabs->indexOf(const_cast<QWidget*>(&page));
      // The nearest tab widget decides: a control deeper inside a page is not a page itself and
      // gets no owner.
      if (i < 0) return nullptr;
      *index = i;
      return tabs;
    }
  }
  return nullptr;
}

}  // namespace

QColor ToQColor(uint32_t color) {
  if ((color & 0xFF000000u) != 0) return {};
  // Red is the lowest byte: 0x0000FF gives (255, 0, 0).
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string S(const QString& text) { return text.toUtf8().toStdString(); }

QString DisplayText(std::string_view text) {
  QString s = Q(text);
  // CR LF goes first; the other way round it would turn into two line breaks.
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

void SetColor(QWidget& w, uint32_t color) {
  w.setProperty(kColor, QVariant::fromValue(color));
  const QColor c = ToQColor(color);
  if (w.isWindow()) {
    QPalette pal = w.palette();
    pal.setColor(QPalette::Window, c.isValid() ? c : QApplication::palette(&w).color(QPalette::Button));
    w.setPalette(pal);
    w.setAutoFillBackground(true);
    return;
  }
  // Starts from the application's palette, so nothing of an earlier colour is left, such as white
  // text after green.
  QPalette pal = QApplication::palette(&w);
  if (c.isValid()) {
    if (qobject_cast<QPlainTextEdit*>(&w) || qobject_cast<QLineEdit*>(&w) || qobject_cast<QComboBox*>(&w)) {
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
      w.setAutoFillBackground(true);
    }
  } else if (!qobject_cast<Panel*>(&w)) {
    w.setAutoFillBackground(false);
  }
  w.setPalette(pal);
}

uint32_t ColorOf(const QWidget& w) {
  const QVariant v = w.property(kColor);
  return v.isValid() ? v.toUInt() : colors::Window;
}

void SetEnabled(QWidget& w, bool enabled) {
  if (w.property(kHolds).toInt() > 0) {
    w.setProperty(kFormEnabled, enabled);
    return;
  }
  w.setEnabled(enabled);
  // The window draws a page's caption by the pages' state.
  int index = -1;
  if (QTabWidget* tabs = PageOwner(w, &index)) tabs->tabBar()->update();
}

bool EnabledOf(const QWidget& w) {
  if (w.property(kHolds).toInt() > 0) return w.property(kFormEnabled).toBool();
  // The control's own setting, as the form keeps it; a disabled parent does not change it.
  return !w.testAttribute(Qt::WA_ForceDisabled);
}

void Hold(QWidget& w) {
  const int holds = w.property(kHolds).toInt();
  if (holds == 0) {
    // WA_ForceDisabled is the widget's own setting; isEnabled would also report a disabled parent,
    // and Release would then apply that to the widget itself.
    w.setProperty(kFormEnabled, !w.testAttribute(Qt::WA_ForceDisabled));
    w.setEnabled(false);
  }
  w.setProperty(kHolds, holds + 1);
}

void Release(QWidget& w) {
  const int holds = w.property(kHolds).toInt();
  if (holds <= 0) return;
  // The count drops before SetEnabled, which would otherwise still see a hold and only store the
  // state. With two holds, the first Release leaves 1 and the widget stays disabled.
  w.setProperty(kHolds, holds - 1);
  if (holds == 1) SetEnabled(w, w.property(kFormEnabled).toBool());
}

void SetVisible(QWidget& w, bool visible) {
  int index = -1;
  if (QTabWidget* tabs = PageOwner(w, &index)) {
    tabs->setTabVisible(index, visible);
    return;
  }
  w.setVisible(visible);
}

bool VisibleOf(const QWidget& w) {
  int index = -1;
  if (QTabWidget* tabs = PageOwner(w, &index)) return tabs->isTabVisible(index);
  // isHidden asks for the widget's own setting; isVisible would be false inside a hidden parent as
  // well.
  return !w.isHidden();
}

}  // namespace kelvo::app
