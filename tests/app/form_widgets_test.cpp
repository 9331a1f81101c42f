// The form's own kinds of control: the focus ring the grid and the memos
// show while they have the focus.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTableView>

#include "app/form_widgets.h"
#include "window_views_fixture.h"

namespace kelvo::app::test {
namespace {

std::string NameOf(const QWidget* w) { return w != nullptr ? S(w->objectName()) : std::string("nothing"); }

// The grid and the memos, whose style draws no focus, show a ring in the
// selection colour around them while they have it, and only then.
TEST_F(WindowViewsTest, GridAndMemosShowAFocusRing) {
  Open();
  window->SetServiceView(true);
  window->session().connection.SetPagesEnabled(true);
  Ui::TForm1& u = ui();
  u.PageControl->setCurrentIndex(2);
  QApplication::processEvents();
  auto* ring = window->findChild<FocusRing*>();
  ASSERT_NE(ring, nullptr);
  const QColor highlight = window->palette().color(QPalette::Highlight);
  // The colour just left of the widget's left edge, half-way down.
  auto leftOf = [this](QWidget* w) {
    const QImage shot = window->grab().toImage();
    const QPoint at = w->mapTo(window.get(), QPoint(-1, w->height() / 2));
    return shot.pixelColor(at * shot.devicePixelRatio());
  };
  for (QWidget* w : std::initializer_list<QWidget*>{u.StringGrid1, u.Memo_MP, u.Memo1, u.MemoBin}) {
    SCOPED_TRACE(NameOf(w));
    ASSERT_TRUE(w->isVisible());
    w->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(ring->Around(), w);
    EXPECT_EQ(leftOf(w), highlight);
    u.Button_fw_file->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(ring->Around(), nullptr);
    EXPECT_NE(leftOf(w), highlight);
  }
}

}  // namespace
}  // namespace kelvo::app::test
