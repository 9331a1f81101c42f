// A port held by another program (Linux: a lock on a pty that flock holds).
#include <pty.h>
#include <unistd.h>

#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "app_fixture.h"

namespace kelvo::app::test {
namespace {

using BusyPortTest = WindowTest;

// A port another program holds: the box names the cause and the holder, as
// the command line does.
TEST_F(BusyPortTest, BoxNamesTheHoldingProgram) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string device = ttyname(slave);
  close(slave);
  AddPort(9, device);
  QProcess holder;
  holder.start(QStringLiteral("flock"), {QStringLiteral("-x"), QString::fromStdString(device),
                                         QStringLiteral("sleep"), QStringLiteral("30")});
  ASSERT_TRUE(holder.waitForStarted());
  const qint64 holderPid = holder.processId();
  QTest::qWait(300);  // the lock taken
  auto window = MakeWindow();
  window->show();
  window->ui().ComboBox_COM->setEditText(QStringLiteral("COM  9"));
  ClickAndWait(*window, window->ui().BitBtn_connect);
  holder.kill();
  holder.waitForFinished();
  close(master);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  const std::string& box = dialogs.boxes[0];
  EXPECT_EQ(box.rfind("Device not detected, check COM port and try again!\nCOM9 (", 0), 0u) << box;
  EXPECT_NE(box.find("): in use by another program: "), std::string::npos) << box;
  EXPECT_NE(box.find("(pid " + std::to_string(holderPid) + ")"), std::string::npos) << box;
}

}  // namespace
}  // namespace kelvo::app::test
