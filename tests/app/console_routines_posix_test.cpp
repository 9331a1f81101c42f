// The service console through the window: a typed line goes out as raw bytes
// on a real pty, the echo and the receive dump land in MemoBin; and the
// small service routines of the form.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "app/control_state.h"
#include "app_fixture.h"

namespace kelvo::app::test {
namespace {

// The far end of a pty whose slave is mapped as a COM port.
class PtyPeer {
 public:
  PtyPeer() {
    struct termios raw {};
    cfmakeraw(&raw);
    if (openpty(&master_, &slave_, name_, &raw, nullptr) != 0) master_ = slave_ = -1;
  }
  ~PtyPeer() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  std::string SlavePath() const { return name_; }
  void Send(const std::vector<uint8_t>& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
  std::vector<uint8_t> Receive(int waitMs = 200) {
    std::vector<uint8_t> got;
    struct pollfd p {master_, POLLIN, 0};
    while (poll(&p, 1, waitMs) > 0) {
      uint8_t buf[256];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
      waitMs = 50;
    }
    return got;
  }

 private:
  int master_ = -1, slave_ = -1;
  char name_[128] = {};
};

// A packet with code 255: it ends each of the console's two waits at once.
const std::vector<uint8_t> kEndWait = {0xA0, 0xA2, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0xB0, 0xB3};

class ConsoleTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    AddPort(5, peer.SlavePath());
    window = MakeWindow();
    window->ui().ComboBox_COM->setEditText(QStringLiteral("COM5"));
  }
  void TearDown() override {
    window.reset();
    WindowTest::TearDown();
  }
  void OpenPort() {
    SerialChannel& ch = window->session().channel;
    ch.openPort = ch.OpenSerialPort("COM5", "460800,N,8,1", ch.port, kRingSize, kReadBufferSize);
    ASSERT_NE(ch.openPort, nullptr);
  }
  // The line typed and sent, and the window's events handled until it has gone.
  void Type(const std::string& text) {
    window->ui().Edit_Hex_cmd->setText(Q(text));
    ClickAndWait(*window, window->ui().TX);
  }
  // What the receive dump shows, with what it has still to show.
  std::string MemoBin() {
    QApplication::processEvents();
    window->feedback().FlushMemoBin();
    return S(window->ui().MemoBin->toPlainText());
  }
  PtyPeer peer;
  std::unique_ptr<TForm1> window;
};

TEST_F(ConsoleTest, TypedLinesGoOutAsRawBytes) {
  OpenPort();
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
      {"01 02 0A FF", {0x01, 0x02, 0x0A, 0xFF}},
      {"A0,A2", {0xA0, 0xA2}},
      {"a0a2", {0xA0, 0xA2}},
      {"0xA0 0xA2", {0x0A, 0x00, 0xA2}},
      {"ABC", {0xAB}},
      {"G1 2H", {0x12}},
  };
  for (const auto& [text, bytes] : cases) {
    SCOPED_TRACE(text);
    QTest::mouseDClick(window->ui().MemoBin->viewport(), Qt::LeftButton);
    EXPECT_EQ(MemoBin(), "");
    peer.Send(kEndWait);
    peer.Send(kEndWait);
    Type(text);
    EXPECT_EQ(peer.Receive(), bytes);
    // The echo, then the dump of what came back.
    const std::string bin = MemoBin();
    EXPECT_EQ(bin.rfind("\nT:" + text + "\n", 0), 0u) << bin;
    EXPECT_NE(bin.find("A0 A2 01 00 FF FF 00 B0 B3 "), std::string::npos) << bin;
  }
}

TEST_F(ConsoleTest, LineWithoutAPairSendsAndEchoesNothing) {
  OpenPort();
  peer.Send(kEndWait);
  peer.Send(kEndWait);
  Type(" x, ");
  EXPECT_TRUE(peer.Receive().empty());
  EXPECT_EQ(MemoBin().find("T:"), std::string::npos);
}

// A line longer than the console takes is refused whole: the edit keeps it
// as typed, the box says so, and nothing goes out; 121 characters still go.
TEST_F(ConsoleTest, OverlongLineIsRefusedWithTheBox) {
  OpenPort();
  const std::string overlong(150, '1');
  Type(overlong);
  EXPECT_EQ(S(window->ui().Edit_Hex_cmd->text()), overlong);
  EXPECT_EQ(dialogs.boxes,
            std::vector<std::string>{"Command line too long: at most 121 characters are accepted. "
                                     "Nothing was sent."});
  EXPECT_TRUE(peer.Receive(100).empty());
  EXPECT_EQ(MemoBin().find("T:"), std::string::npos);

  peer.Send(kEndWait);
  peer.Send(kEndWait);
  Type(std::string(121, '2'));
  EXPECT_EQ(peer.Receive(), std::vector<uint8_t>(60, 0x22));
  EXPECT_EQ(dialogs.boxes.size(), 1u);
}

TEST_F(ConsoleTest, NoOpenPort) {
  Type("01 02");
  EXPECT_EQ(dialogs.boxes, std::vector<std::string>{"Port not enabled error!"});
  EXPECT_TRUE(peer.Receive(50).empty());
}

TEST_F(ConsoleTest, ReceiveDumpCanBeMuted) {
  OpenPort();
  window->console().Button_Debug_Dump_UARTClick();
  EXPECT_TRUE(window->session().channel.rxDumpMuted);
  EXPECT_EQ(ColorOf(*window->ui().Memo1), colors::Gray);
  EXPECT_EQ(ColorOf(*window->ui().MemoBin), colors::Gray);
  peer.Send(kEndWait);
  peer.Send(kEndWait);
  Type("01");
  EXPECT_EQ(MemoBin(), "\nT:01\nTX:01 \n");  // the echo only
  window->console().Button_Debug_Dump_UARTClick();
  EXPECT_FALSE(window->session().channel.rxDumpMuted);
  EXPECT_EQ(ColorOf(*window->ui().MemoBin), colors::Window);
}

// Button1 recolours the check boxes of the test group, 95 further per
// control of the group in form order; a second click goes on with the
// sequence where the first ended.
TEST_F(ConsoleTest, Button1ContinuesTheColourSequence) {
  Ui::TForm1& ui = window->ui();
  const uint32_t step = 95u * 30;  // the group holds 30 controls of the form
  ui.Button1->click();
  EXPECT_EQ(ColorOf(*ui.CheckBox_RTC), 0x008000u);  // the first
  EXPECT_EQ(ColorOf(*ui.CheckBox_FlashMemory), 0x008000u + 95);
  EXPECT_EQ(ColorOf(*ui.CheckBox_KEY), 0x008000u + 13 * 95);  // the fourteenth
  EXPECT_EQ(ColorOf(*ui.ImageGRAY), colors::Window);  // not a check box
  ui.Button1->click();
  EXPECT_EQ(ColorOf(*ui.CheckBox_RTC), 0x008000u + step);
  EXPECT_EQ(ui.CheckBox_RTC->palette().color(QPalette::Window), ToQColor(0x008000u + step));
}

TEST_F(ConsoleTest, Memo1ClearsOnItsRoutine) {
  window->console().Memo1DblClick();
  EXPECT_TRUE(window->ui().Memo1->toPlainText().isEmpty());
}

}  // namespace
}  // namespace kelvo::app::test
