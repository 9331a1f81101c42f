// The control states the form's rules are written in: a page's tabs drawn
// again when the pages change state.
#include <QApplication>
#include <QEvent>
#include <QTabBar>
#include <QTabWidget>

#include "app_fixture.h"
#include "window_views_fixture.h"

namespace kelvo::app::test {
namespace {

// The page captions are drawn black while the pages are enabled, grey
// otherwise: the tabs are drawn again whenever the pages change state, not
// only when something else makes them repaint.
TEST_F(WindowViewsTest, PageTabsAreRedrawnWhenThePagesChangeState) {
  Open();
  window->SetServiceView(true);
  QTabBar* bar = ui().PageControl->tabBar();
  QApplication::processEvents();
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  bar->installEventFilter(&counter);
  for (const bool enabled : {true, false}) {
    counter.paints = 0;
    window->session().connection.SetPagesEnabled(enabled);
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0) << enabled;
  }
  bar->removeEventFilter(&counter);
}

}  // namespace
}  // namespace kelvo::app::test
