// What the core tells while an operation runs, shown in the window: the
// message memo and the receive dump follow new text while they show their
// end, a question holds the operation until it is answered, and the phase
// line counts the reboot's seconds.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QLabel>

#include "app_fixture.h"
#include "session_fixture.h"
#include "window_views_fixture.h"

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

// A question of the operation holds the worker until it is answered:
// nothing goes to the device before the Yes, and the arrow shows meanwhile.
TEST_F(SessionTest, AQuestionHoldsTheOperationUntilItIsAnswered) {
  StartInProcess({}, 3);
  SelectPort(3);
  Click(ui().BitBtn_connect);
  ASSERT_EQ(window->session().connection.connected, 1);
  // Clear Data's command, and the connect's queries before it.
  const size_t configsBefore = device->Requests(CMD_CONFIG).size();
  bool busyWhileAsked = false, arrowWhileAsked = false, clearingShown = true;
  size_t configsWhileAsked = 0;
  dialogs.answers = {true};
  dialogs.whileAsked = [&](const std::string&) {
    busyWhileAsked = window->Busy();
    arrowWhileAsked = QApplication::overrideCursor() == nullptr;
    Spin(50);  // the window's events, as an open question handles them
    configsWhileAsked = device->Requests(CMD_CONFIG).size();
    clearingShown = ui().Memo_MP->toPlainText().contains(QStringLiteral("Clearing log data..."));
  };
  Click(ui().Button_clearlog);
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{"Clear all logged data?"});
  EXPECT_TRUE(busyWhileAsked);
  EXPECT_TRUE(arrowWhileAsked);
  EXPECT_EQ(configsWhileAsked, configsBefore);
  EXPECT_FALSE(clearingShown);
  EXPECT_EQ(device->Requests(CMD_CONFIG).size(), configsBefore + 1);
  EXPECT_EQ(Status(), "Clear Data: done");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The update's phases under the gauge while the device reboots, on a
// manual clock: every second of the 13 s of reboot waits, then the reopen;
// the line is empty again when the update has ended.
TEST_F(WindowViewsTest, PhaseLineCountsTheRebootSeconds) {
  kelvo::test::ManualClock clock;
  kelvo::test::ScriptedBackend serial;
  serial.respond = [&](const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 5 || bytes[0] != 0xA0) return;
    serial.Queue(FramePacket(RSP_ACK, nullptr, 0));
    if (bytes[4] == CMD_REBOOT) serial.openResult = false;  // the port is gone after the reboot
  };
  window = MakeWindow(&clock, &serial);
  window->show();
  const std::string image = home->path() + "/fw.bin";
  std::ofstream(image) << std::string(2048, 'x');
  ui().Edit_fw_file->setText(Q(image));

  QLabel* phase = ui().Label_fwu_phase;
  EXPECT_TRUE(phase->isVisible());
  EXPECT_TRUE(QRect(0, 0, 501, 445).contains(phase->mapTo(window.get(), phase->rect().bottomRight())));
  std::vector<std::string> seen;
  // At every pump of the update's waits: what the line says meanwhile, once
  // what was told before it has been shown.
  window->pump().atPump = [&] {
    window->feedback().PostAndWait([&] {
      const std::string text = phase->text().toStdString();
      if (!text.empty() && (seen.empty() || seen.back() != text)) seen.push_back(text);
    });
  };
  window->Button_Ymodem_TXClick();
  window->WaitForIdle();
  window->pump().atPump = nullptr;

  std::vector<std::string> expected;
  for (int s = 1; s <= 13; ++s) expected.push_back("Rebooting the device… " + std::to_string(s) + " of 13 s");
  expected.push_back("Reopening the port…");
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(dialogs.boxes, std::vector<std::string>{"Port reopen failed!!"});
  EXPECT_EQ(phase->text().toStdString(), "");
}

}  // namespace
}  // namespace kelvo::app::test
