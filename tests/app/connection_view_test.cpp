// The window's side of a connection: the pages enabled around it, the caption
// and the Connect button, as the connection tells them.
#include <QStatusBar>

#include "app/app_identity.h"
#include "app/control_state.h"
#include "app_fixture.h"
#include "outcome_lines_fixture.h"
#include "session_fixture.h"

namespace kelvo::app::test {
namespace {

TEST_F(SessionTest, ConnectEnablesThePagesAndTitlesTheWindow) {
  StartInProcess({"--serial", "1234", "--user", "bob"}, 12);
  EXPECT_EQ(S(ui().ComboBox_COM->currentText()), "COM 12");
  Click(ui().BitBtn_connect);
  const Connection& c = window->session().connection;
  ASSERT_EQ(c.connected, 1);
  EXPECT_EQ(window->windowTitle().toStdString(), "Drimo Link V1.1V0529U (000001234::bob)");
  EXPECT_TRUE(c.pagesEnabled);
  EXPECT_TRUE(EnabledOf(*ui().Button_downloadlog));
  EXPECT_TRUE(EnabledOf(*ui().Button_update_sno_bin));
  EXPECT_FALSE(EnabledOf(*ui().ComboBox_COM));
  EXPECT_FALSE(EnabledOf(*ui().RadioGroup_Op));
  EXPECT_EQ(S(ui().BitBtn_connect->text()), "Disconnect");
  EXPECT_EQ(S(ui().MaskEdit_sno->text()), "000001234");
  EXPECT_EQ(S(ui().Edit_username->text()), "bob");
  EXPECT_EQ(S(ui().Edit_pointslogged->text()), "1000");
  EXPECT_TRUE(Contains(MemoLines(*window, &Ui::TForm1::Memo_MP), "Device connected "));

  Click(ui().BitBtn_connect);
  EXPECT_EQ(c.connected, 0);
  EXPECT_EQ(window->session().channel.openPort, nullptr);
  EXPECT_FALSE(c.pagesEnabled);
  EXPECT_TRUE(EnabledOf(*ui().ComboBox_COM));
  EXPECT_EQ(S(ui().BitBtn_connect->text()), "Connect");
}

using StartupTest = WindowTest;

std::string NameOf(const QWidget* w) { return S(w->objectName()); }

// The pages rule over the window's controls: what follows the state the
// connection tells and what is always left enabled or disabled.
TEST_F(StartupTest, PagesFollowTheConnectionExceptTheFixedControls) {
  auto w = MakeWindow();
  Ui::TForm1& u = w->ui();
  Connection& connection = w->session().connection;
  connection.operationMode = OperationMode::DataLink;
  connection.SetPagesEnabled(false);
  for (QWidget* c : std::initializer_list<QWidget*>{u.TabSheet_login, u.MaskEdit_sno, u.Button_update_sno_bin,
                                                    u.Button_downloadlog, u.TRK_Erase, u.TabBIT, u.CheckBox_RTC,
                                                    u.BitBtn_Test, u.Button_Reboot, u.Edit_StringGrid})
    EXPECT_FALSE(EnabledOf(*c)) << NameOf(c);
  for (QWidget* c : std::initializer_list<QWidget*>{u.PageControl, u.Edit_Filename, u.Button_Browse,
                                                    u.BitBtn_offline_convert, u.TabSheet_logdata, u.GroupBox1,
                                                    u.Label_convert_statistic, u.CheckBox_Google_Earth_View,
                                                    u.StringGrid1})
    EXPECT_TRUE(EnabledOf(*c)) << NameOf(c);
  EXPECT_FALSE(EnabledOf(*u.BitBtn_MapView));

  connection.SetPagesEnabled(true);
  for (QWidget* c : std::initializer_list<QWidget*>{u.MaskEdit_sno, u.Button_downloadlog, u.CheckBox_KEY, u.BitBtn_Test})
    EXPECT_TRUE(EnabledOf(*c)) << NameOf(c);
  EXPECT_FALSE(EnabledOf(*u.BitBtn_MapView));
}

TEST_F(StartupTest, PagesInTestModeLeaveTheLogDataControlsAlone) {
  auto w = MakeWindow();
  Ui::TForm1& u = w->ui();
  Connection& connection = w->session().connection;
  connection.operationMode = OperationMode::Test;
  connection.SetPagesEnabled(true);
  SetEnabled(*u.Button_clearlog, false);
  connection.SetPagesEnabled(false);
  EXPECT_TRUE(EnabledOf(*u.Button_downloadlog));  // kept its enabled state
  EXPECT_FALSE(EnabledOf(*u.Button_clearlog));    // kept its disabled state
  EXPECT_TRUE(EnabledOf(*u.TabSheet_logdata));
  EXPECT_FALSE(EnabledOf(*u.MaskEdit_sno));       // other pages follow
  EXPECT_FALSE(EnabledOf(*u.CheckBox_RTC));

  connection.SetPagesEnabled(true);
  EXPECT_FALSE(EnabledOf(*u.Button_clearlog));
  EXPECT_TRUE(EnabledOf(*u.Button_Browse));       // enabled by the fixed rule
}

const std::string kStartCaption = std::string(kCaptionPrefix) + kVersionText;

// A GPS cold start frees the port: the window shows the connection ended
// (the button reads Connect, the choices are free, the caption and the
// status bar name no device), and the button connects again.
TEST_F(OutcomeLinesTest, ColdStartEndsTheConnectionAsTheWindowShows) {
  Open({}, true, true);
  ASSERT_EQ(Status(), "Connected: COM3, Data Link");
  Click(ui().Button_GPS_ColdStart);
  ASSERT_EQ(window->session().connection.connected, 0);
  EXPECT_EQ(S(ui().BitBtn_connect->text()), "Connect");
  for (QWidget* choice : std::initializer_list<QWidget*>{ui().RadioGroup_Op, ui().ComboBox_COM, ui().ComboBox_COM_Baud})
    EXPECT_TRUE(EnabledOf(*choice)) << S(choice->objectName());
  EXPECT_EQ(window->windowTitle().toStdString(), kStartCaption);
  EXPECT_EQ(Status().rfind("Connected", 0), std::string::npos) << Status();
  Click(ui().BitBtn_connect);
  EXPECT_EQ(window->session().connection.connected, 1);
  EXPECT_EQ(S(ui().BitBtn_connect->text()), "Disconnect");
}

// The caption names the device as it is: the new serial number after a
// confirmed write, no device after a disconnect.
TEST_F(OutcomeLinesTest, CaptionFollowsWritesAndTheDisconnect) {
  Open({"--serial", "1234", "--user", "bob"}, true);
  ASSERT_EQ(window->windowTitle().toStdString(), "Drimo Link V1.1V0529U (000001234::bob)");
  ui().MaskEdit_sno->setText(QStringLiteral("987654321"));
  Click(ui().Button_update_sno_bin);
  EXPECT_EQ(window->windowTitle().toStdString(), "Drimo Link V1.1V0529U (987654321::bob)");
  Click(ui().BitBtn_connect);
  ASSERT_EQ(window->session().connection.connected, 0);
  EXPECT_EQ(window->windowTitle().toStdString(), kStartCaption);
}

}  // namespace
}  // namespace kelvo::app::test
