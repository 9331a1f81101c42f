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
  WindowFeedback& f = window->feedback();
  struct Case {
    const char* what;
    MemoField memo;
    std::function<void(int)> add;  // adds the n-th line
  };
  const Case cases[] = {
      {"message memo", &Ui::TForm1::Memo_MP, [&f](int n) { f.MemoLine("line " + std::to_string(n)); }},
      {"receive dump", &Ui::TForm1::MemoBin, [&f](int n) { f.ReceiveDump("line " + std::to_string(n) + "\r\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QPlainTextEdit* memo = window->ui().*c.memo;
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

// A burst larger than the receive dump shows at once (it shows a piece at a
// time): the memo's double click clears all of it, none of it following
// afterwards, and what is received after the clear shows whole.
TEST_F(MemoFollowTest, ADoubleClickClearsAllOfABurstReceivedBeforeIt) {
  auto window = MakeWindow();
  window->show();
  WindowFeedback& f = window->feedback();
  const std::string line = std::string(62, 'A') + "\r\n";
  for (int n = 0; n < 4096; ++n) f.ReceiveDump(line);  // 256 KB
  window->console().MemoBinDblClick();
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  EXPECT_EQ(window->ui().MemoBin->toPlainText().size(), 0);

  for (int n = 0; n < 4096; ++n) f.ReceiveDump(line);
  const std::vector<std::string> lines = MemoLines(*window, &Ui::TForm1::MemoBin);
  ASSERT_EQ(lines.size(), 4097u);  // and the empty one after the last line break
  EXPECT_EQ(lines.front(), std::string(62, 'A'));
  EXPECT_EQ(lines[4095], std::string(62, 'A'));
}

}  // namespace
}  // namespace kelvo::app::test
