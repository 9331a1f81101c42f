// The device worker: what an operation tells on the worker's thread reaches
// the window in order while it runs, and its end after all of it.

#include "app/control_state.h"
#include "app/form_widgets.h"
#include "app_fixture.h"
#include "scratch_dir.h"
#include "session_fixture.h"

namespace kelvo::app::test {
namespace {

// What the worker tells reaches the window in order and while it runs: a
// download's progress lines arrive block by block, not all at its end; a
// notice shows after the lines told before it, holds the worker while it is
// open (with the arrow, not the hourglass), and the lines told after it
// follow it.
TEST_F(SessionTest, WhatTheWorkerTellsArrivesInOrderWhileItRuns) {
  const kelvo::test::ScratchDir scratch("kelvo-app-order-");
  StartInProcess({"--points", "6144", "--pace"}, 3);
  ConnectForPacedDownload(3);
  ui().Edit_Filename->setText(Q(scratch.path() + "/log.sbp"));
  auto progress = [this] {
    std::vector<std::string> lines;
    for (const QString& l : ui().Memo_MP->toPlainText().split(QLatin1Char('\n')))
      if (l.startsWith(QLatin1Char('(')) && l.endsWith(QLatin1String("/196608)"))) lines.push_back(S(l));
    return lines;
  };
  std::vector<std::string> shownDuring;
  After(4000, [&] { shownDuring = progress(); });
  Click(ui().Button_downloadlog);
  std::vector<std::string> expected;
  for (int block = 1; block <= 24; ++block) expected.push_back("(" + std::to_string(block * 8192) + "/196608)");
  EXPECT_EQ(progress(), expected);
  ASSERT_GT(shownDuring.size(), 0u);
  EXPECT_LT(shownDuring.size(), expected.size());
  EXPECT_TRUE(std::equal(shownDuring.begin(), shownDuring.end(), expected.begin()));
  Click(ui().BitBtn_connect);
  ASSERT_EQ(window->session().connection.connected, 0);

  // A connect in Firmware Update mode tells the user to start the terminal
  // between two lines.
  ui().RadioGroup_Op->SetItemIndex(1);
  std::vector<std::string> events;
  window->feedback().recorder = [&events](const std::string& e) {
    if (e.rfind("Line Memo_MP | ", 0) == 0 || e.rfind("Box | ", 0) == 0) events.push_back(e);
  };
  std::string lastLineAtBox;
  bool arrowAtBox = false;
  dialogs.whileBoxOpen = [&](const std::string&) {
    arrowAtBox = QApplication::overrideCursor() == nullptr;
    Spin(50);  // the window's events, as an open box handles them
    lastLineAtBox = S(ui().Memo_MP->toPlainText().split(QLatin1Char('\n')).last());
  };
  Click(ui().BitBtn_connect);
  window->feedback().recorder = nullptr;
  const auto box = std::find(events.begin(), events.end(), "Box | Start HT now, port=COM3");
  ASSERT_NE(box, events.end()) << testing::PrintToString(events);
  ASSERT_NE(box, events.begin());
  ASSERT_NE(box + 1, events.end());
  EXPECT_EQ(*(box - 1), "Line Memo_MP | USB-FW UPdate on,run hypterminal now...");
  EXPECT_EQ(*(box + 1), "Line Memo_MP | Device disconnected");
  EXPECT_EQ(lastLineAtBox, "USB-FW UPdate on,run hypterminal now...");
  EXPECT_TRUE(arrowAtBox);
}

}  // namespace
}  // namespace kelvo::app::test
