// The window's gauges: their colours, the progress clamped to the range, and
// the percentage they show.
#include <QColor>

#include "app/gauge_widget.h"
#include "app_fixture.h"

namespace kelvo::app::test {
namespace {

using StartupTest = WindowTest;

TEST_F(StartupTest, GaugesClampAndShowThePercentage) {
  auto w = MakeWindow();
  GaugeWidget* fwu = w->ui().CGauge_fwu;
  EXPECT_EQ(fwu->BackColor(), QColor(Qt::yellow));
  EXPECT_EQ(fwu->ForeColor(), QColor(Qt::red));
  EXPECT_EQ(w->ui().CGauge_uart->ForeColor(), QColor(0, 0, 128));
  struct Case {
    int max, progress, shown, percent;
  };
  for (const Case& c : {Case{100, 0, 0, 0}, Case{200, 50, 50, 25}, Case{200, 500, 200, 100},
                        Case{65536, 65535, 65535, 99}, Case{100, -5, 0, 0}}) {
    w->feedback().firmwareBar.SetMaxValue(c.max);
    w->feedback().firmwareBar.SetProgress(c.progress);
    EXPECT_EQ(fwu->MaxValue(), c.max);
    EXPECT_EQ(fwu->Progress(), c.shown);
    EXPECT_EQ(fwu->Percent(), c.percent);
  }
}

}  // namespace
}  // namespace kelvo::app::test
