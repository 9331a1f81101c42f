// The message memo and the receive dump in the service view: each follows
// new text while it shows its end, and stays where the user scrolled to.
#include <QPlainTextEdit>
#include <QScrollBar>

#include "app_fixture.h"

namespace kelvo::app::test {
namespace {

class MemoFollowTest : public WindowTest {};

TEST_F(MemoFollowTest, AMemoFollowsNewTextUnlessScrolledUp) {
  auto window = MakeWindow();
  window->show();
  window->SetServiceView(true);
  QtForm& f = window->form();
  struct Case {
    const char* memo;
    std::function<void(int)> add;  // adds the n-th line
  };
  const Case cases[] = {
      {"Memo_MP", [&f](int n) { f.MemoLine("line " + std::to_string(n)); }},
      {"MemoBin", [&f](int n) { f.ReceiveDump("line " + std::to_string(n) + "\r\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memo);
    auto* memo = f.As<QPlainTextEdit>(c.memo);
    QScrollBar* bar = memo->verticalScrollBar();
    for (int n = 0; n < 200; ++n) c.add(n);
    f.FlushMemoBin();
    QApplication::processEvents();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());  // at the end: it followed

    bar->setValue(bar->maximum() / 2);  // the user scrolls up
    const int shown = bar->value();
    for (int n = 200; n < 220; ++n) c.add(n);
    f.FlushMemoBin();
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), shown);

    bar->setValue(bar->maximum());  // and back down: it follows again
    for (int n = 220; n < 240; ++n) c.add(n);
    f.FlushMemoBin();
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
  }
}

}  // namespace
}  // namespace kelvo::app::test
