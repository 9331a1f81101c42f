// The window as it starts: caption, selections, what is hidden, the control
// tree under the form's names, the layout, the keyboard and the window-level
// toggles.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include <set>

#include "app/app_identity.h"
#include "app/console_routines.h"
#include "app/control_state.h"
#include "app/form_widgets.h"
#include "app/gauge_widget.h"
#include "app_fixture.h"
#include "track_fixtures.h"

namespace kelvo::app::test {
namespace {

using StartupTest = WindowTest;

// What the form's rules call a control's caption: a button's, an edit's or
// a label's text, a group's title, a panel's caption, a page's tab.
std::string CaptionOf(QWidget& w) {
  if (auto* b = qobject_cast<QAbstractButton*>(&w)) return S(b->text());
  if (auto* e = qobject_cast<QLineEdit*>(&w)) return S(e->text());
  if (auto* l = qobject_cast<QLabel*>(&w)) return S(l->text());
  if (auto* g = qobject_cast<QGroupBox*>(&w)) return S(g->title());
  if (auto* p = qobject_cast<Panel*>(&w)) return S(p->Caption());
  QWidget* stack = w.parentWidget();
  if (auto* tabs = qobject_cast<QTabWidget*>(stack != nullptr ? stack->parentWidget() : nullptr))
    return S(tabs->tabText(tabs->indexOf(&w)));
  return {};
}

std::string NameOf(const QWidget* w) { return S(w->objectName()); }

TEST_F(StartupTest, FirstStartWithEmptySettings) {
  AddPort(10);
  AddPort(3);
  AddPort(4);
  auto w = MakeWindow();
  w->show();
  Ui::TForm1& u = w->ui();

  EXPECT_EQ(w->windowTitle().toStdString(), "Kelvo Updater V1.1V0529U");
  EXPECT_EQ(S(u.ComboBox_COM->currentText()), "COM  3");  // the lowest port of the list
  EXPECT_EQ(u.ComboBox_COM_Baud->currentIndex(), 7);
  EXPECT_EQ(S(u.ComboBox_COM_Baud->currentText()), "460800 bps");
  EXPECT_EQ(u.PageControl->currentIndex(), 0);
  EXPECT_EQ(u.RadioGroup_Op->ItemIndex(), 0);
  EXPECT_EQ(u.RadioGroup_download_speed->ItemIndex(), 2);

  EXPECT_FALSE(VisibleOf(*u.Memo_MP));
  EXPECT_FALSE(VisibleOf(*u.TabBIT));
  EXPECT_FALSE(EnabledOf(*u.TabBIT));
  EXPECT_TRUE(EnabledOf(*u.BitBtn_connect));
  EXPECT_EQ(S(u.BitBtn_connect->text()), "&Connect ");
  EXPECT_TRUE(VisibleOf(*u.ImageGRAY));
  for (QWidget* lamp : {u.ImageGREEN, u.ImageRED, u.ImageYELLOWx}) EXPECT_FALSE(VisibleOf(*lamp)) << NameOf(lamp);
  EXPECT_TRUE(VisibleOf(*u.TrackBar_Download));
  EXPECT_TRUE(VisibleOf(*u.Button_Downloadx));
  EXPECT_EQ(ColorOf(*u.MaskEdit_sno), 0x6D6D6Du);
  EXPECT_FALSE(w->feedback().receiveBar.Counting());  // the form's Tag 1 of CGauge_uart

  // Shown: the pages are disabled around no connection, except what the
  // offline conversion needs.
  EXPECT_FALSE(w->session().connection.pagesEnabled);
  EXPECT_TRUE(EnabledOf(*u.PageControl));
  EXPECT_FALSE(EnabledOf(*u.Button_downloadlog));
  EXPECT_FALSE(EnabledOf(*u.Button_update_sno_bin));
  EXPECT_TRUE(EnabledOf(*u.Edit_Filename));
  EXPECT_TRUE(EnabledOf(*u.BitBtn_offline_convert));
  EXPECT_FALSE(EnabledOf(*u.BitBtn_MapView));

  // The port list went to nothing else; the first rebuild never asks.
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(MemoLines(*w, &Ui::TForm1::Memo1), std::vector<std::string>{"Memo1"});
}

TEST_F(StartupTest, NoPortsKeepsTheFormText) {
  auto w = MakeWindow();
  EXPECT_EQ(w->ui().ComboBox_COM->count(), 0);
  EXPECT_EQ(S(w->ui().ComboBox_COM->currentText()), "COM1");
}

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

TEST_F(StartupTest, CaptionsHintsAndItems) {
  auto w = MakeWindow();
  Ui::TForm1& u = w->ui();
  const std::vector<std::pair<QWidget*, const char*>> captions = {
      {u.Button_fw_file, "Browse"},
      {u.Button_Ymodem_TX, "Update"},
      {u.Edit_fw_file, " "},
      {u.GroupBox_Port, "Connection"},
      {u.RadioGroup_Op, "Operations"},
      {u.BitBtn_Exit, "&Exit"},
      {u.RadioGroup_download_speed, "Download Speed"},
      {u.Label_fw_version, "Label_fw_version"},
      {u.Button_debug, "ZelkLink Debug ON"},
      {u.Panel2, "Panel2"},
      {u.Edit_Hex_cmd, " "},
      {u.TX, "TX"},
      {u.TabSheet_login, "Settings"},
      {u.TabSheet_logdata, "Log Data"},
      {u.TabSheet_Browse, "Browse"},
      {u.TabBIT, "Test"},
      {u.Button_update_sno_bin, "Update SNo "},
      {u.Button_QuickClear, "Quick Clear "},
      {u.Label8, "Maximum Points "},
      {u.Edit_pk_size, "8"},
      {u.GroupBox1, "File Selection"},
      {u.Edit_Filename, " "},
      {u.GroupBoxTestItems, "Auto Test "},
      {u.BitBtn_Test, "Start "},
      {u.Button_GPS_ColdStart, "GPS  Cold Start Test"},
      {u.Label1, "單板檢測項目"},
      {u.Label5, "目視檢測項目"},
  };
  for (const auto& [control, caption] : captions) EXPECT_EQ(CaptionOf(*control), caption) << NameOf(control);

  const std::vector<std::pair<QWidget*, const char*>> hints = {
      {u.ComboBox_COM_Baud, "Baud rate for login in "},
      {u.ComboBox_logbaudrate, "Baud rate for data download"},
      {u.Edit_username, "CHAR(15)"},
      {u.BitBtn_offline_convert, "convert SBP to GPX,KML,NMEA,PLT"},
      {u.StringGrid1, "Double click to view point on map!"},
      {u.BitBtn_MapView, "convert SBP to KML,PLT,NMEA"},
  };
  for (const auto& [control, hint] : hints) EXPECT_EQ(S(control->toolTip()), hint) << NameOf(control);
  EXPECT_EQ(u.PageControl->tabToolTip(0).toStdString(), "start addr");

  const QStringList rates = {"4800 bps",   "9600 bps",   "19200 bps",  "38400 bps",
                             "57600 bps",  "115200 bps", "230400 bps", "460800 bps"};
  for (QComboBox* c : {u.ComboBox_COM_Baud, u.ComboBox_logbaudrate}) {
    QStringList items;
    for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
    EXPECT_EQ(items, rates) << NameOf(c);
  }
  EXPECT_EQ(u.RadioGroup_Op->Items(), (QStringList{"Data Link", "Firmware Update", "Test"}));
  EXPECT_EQ(u.RadioGroup_logformat->Items().size(), 4);
  EXPECT_EQ(u.TrackBar_Download->value(), 10);
  EXPECT_TRUE(u.CheckBox_SNO_AUTO_INCREASE->isChecked());
  EXPECT_FALSE(VisibleOf(*u.CheckBox_SNO_AUTO_INCREASE));
  EXPECT_FALSE(EnabledOf(*u.MaskEdit_sno));
  for (QWidget* hidden : std::initializer_list<QWidget*>{u.ComboBox_logbaudrate, u.Button1, u.Button2, u.Button3,
                                                         u.Button_debug, u.Edit_BPM, u.BitBtn_MapView,
                                                         u.CheckBox_splite_track}) {
    EXPECT_FALSE(VisibleOf(*hidden)) << NameOf(hidden);
  }
}

// Panel_fwu covers the 501 x 445 client area; every other control lies
// beneath it or outside the area.
TEST_F(StartupTest, FirmwarePanelCoversTheClientArea) {
  auto w = MakeWindow();
  w->show();
  EXPECT_EQ(w->size(), QSize(501, 445));
  EXPECT_EQ(w->minimumSize(), w->maximumSize());  // not resizable
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
  QWidget* panel1 = w->ui().Panel1;
  EXPECT_EQ(panel1->geometry(), QRect(0, 0, 501, 445));
  QWidget* fwu = w->ui().Panel_fwu;
  EXPECT_TRUE(fwu->geometry().contains(QRect(0, 0, 501, 445)));

  const QObjectList& stack = panel1->children();  // bottom to top
  const auto fwuAt = stack.indexOf(fwu);
  for (int i = 0; i < stack.size(); ++i) {
    auto* c = qobject_cast<QWidget*>(stack[i]);
    if (c == nullptr || c == fwu) continue;
    SCOPED_TRACE(c->objectName().toStdString());
    const bool beneath = i < fwuAt;
    const bool outside = !c->geometry().intersects(QRect(0, 0, 501, 445));
    EXPECT_TRUE(beneath || outside);
  }
  // What shows at a few points of the client area is the firmware panel.
  for (QPoint p : {QPoint(5, 5), QPoint(250, 300), QPoint(495, 440), QPoint(30, 200)}) {
    QWidget* top = panel1->childAt(p);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top == fwu || fwu->isAncestorOf(top)) << p.x() << "," << p.y();
  }
}

TEST_F(StartupTest, DevicePictureDoubleClickTogglesServiceButtons) {
  auto w = MakeWindow();
  Ui::TForm1& u = w->ui();
  QWidget* const service[] = {u.CheckBox_TTFF, u.Button_VCON_ON, u.Button_GPSVCOM_OFF, u.Button_GPSPWROFF,
                              u.Button_GPSPWRON, u.Button_GPS_ColdStart, u.Button_Reboot};
  QTest::mouseDClick(u.Image1, Qt::LeftButton);
  for (QWidget* c : service) EXPECT_TRUE(VisibleOf(*c)) << NameOf(c);
  QTest::mouseDClick(u.Image2, Qt::LeftButton);
  for (QWidget* c : service) EXPECT_FALSE(VisibleOf(*c)) << NameOf(c);
  EXPECT_FALSE(w->serviceControlsShown);
}

TEST_F(StartupTest, HeightToggleAndF1Colour) {
  auto w = MakeWindow();
  w->show();
  // A double click on a panel stays there: the window surface is covered.
  QTest::mouseDClick(w->ui().Panel_fwu, Qt::LeftButton);
  EXPECT_FALSE(w->compactHeight);

  w->FormDblClick();
  EXPECT_TRUE(w->compactHeight);
  EXPECT_EQ(w->frameGeometry().height(), 32 + 153);
  w->FormDblClick();
  EXPECT_EQ(w->frameGeometry().height(), 32 + 10);

  w->FormKeyDown(112);
  EXPECT_EQ(ColorOf(*w), colors::Green);
  w->FormKeyDown(112);
  EXPECT_NE(ColorOf(*w), colors::Green);
  w->FormKeyDown(113);  // other keys do nothing
  EXPECT_NE(ColorOf(*w), colors::Green);
}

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

// Words beside the form's own: the port selector's label, a tooltip on each
// panel control, the hint to the service view, and a user name of at most 15
// characters as it is typed, every character kept (Update refuses what the
// device cannot take, with a box).
TEST_F(StartupTest, PanelWordsAndTheUserNameCheckedAsItIsTyped) {
  auto w = MakeWindow();
  w->show();
  Ui::TForm1& u = w->ui();
  QLabel* label = u.Label_port;
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->buddy(), u.ComboBox_COM);
  for (QWidget* control : std::initializer_list<QWidget*>{u.Image1, u.ComboBox_COM, u.Edit_fw_file, u.Button_fw_file,
                                                          u.CGauge_fwu, u.Button_Ymodem_TX})
    EXPECT_FALSE(control->toolTip().isEmpty()) << NameOf(control);
  EXPECT_TRUE(u.Image1->toolTip().contains(QStringLiteral("Ctrl+T: all tools")));

  struct Case {
    const char* typed;
    const char* kept;
  };
  const Case cases[] = {
      {"Jane Doe", "Jane Doe"},
      {"J\xC3\xA9r\xC3\xB4me", "J\xC3\xA9r\xC3\xB4me"},  // no letter dropped without a word
      {"abcdefghijklmnopqrst", "abcdefghijklmno"},  // 15 at most
  };
  w->session().connection.SetPagesEnabled(true);  // as when connected
  QLineEdit* user = u.Edit_username;
  for (const Case& c : cases) {
    user->clear();
    // Each character as the keyboard delivers it (any letter, not only the
    // ones QTest spells as keys).
    for (const QChar ch : QString::fromUtf8(c.typed)) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(user, &press);
    }
    EXPECT_EQ(user->text().toStdString(), c.kept) << c.typed;
  }
}

class KeyboardTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    window = MakeWindow();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void TearDown() override {
    window.reset();
    WindowTest::TearDown();
  }
  // A connect click against no device leaves these lines.
  bool ConnectRan() { return Contains(MemoLines(*window, &Ui::TForm1::Memo_MP), "Open COM port error!"); }
  std::unique_ptr<TForm1> window;
};

TEST_F(KeyboardTest, AltCConnects) {
  QTest::keyClick(window.get(), Qt::Key_C, Qt::AltModifier);
  // A mnemonic presses the button visibly first.
  EXPECT_TRUE(QTest::qWaitFor([this] { return ConnectRan(); }, 5000));
  window->WaitForIdle();
  EXPECT_EQ(S(window->ui().BitBtn_connect->text()), "Connect");
}

// Enter does what the focused control means: the console line sends (here
// without a port, so its box shows), the grid opens the point's map link, the
// firmware file field does nothing; only the Connection group connects.
TEST_F(KeyboardTest, EnterDoesWhatTheFocusedControlMeans) {
  struct Case {
    const char* what;
    QWidget* (*control)(Ui::TForm1&);
    bool connects;
    std::vector<std::string> boxes;
    size_t urls;
  };
  const Case cases[] = {
      {"firmware file", [](Ui::TForm1& u) -> QWidget* { return u.Edit_fw_file; }, false, {}, 0},
      {"console line", [](Ui::TForm1& u) -> QWidget* { return u.Edit_Hex_cmd; }, false, {"Port not enabled error!"}, 0},
      {"point grid", [](Ui::TForm1& u) -> QWidget* { return u.StringGrid1; }, false, {}, 1},
      // The operation's first radio button.
      {"operation", [](Ui::TForm1& u) -> QWidget* { return u.RadioGroup_Op->findChild<QRadioButton*>(); }, true, {}, 0},
      {"connect button", [](Ui::TForm1& u) -> QWidget* { return u.BitBtn_connect; }, true, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window.reset();
    dialogs = {};
    opener.urls.clear();
    window = MakeWindow();
    window->show();
    window->SetServiceView(true);
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // One point with a position in the grid, selected.
    kelvo::test::RecordFields point;
    point.lat = 475000000;
    point.lon = 85000000;
    const std::vector<uint8_t> record = kelvo::test::Records({point});
    window->session().pointGrid.FillPointGrid(nullptr, 1);
    window->session().pointGrid.FillPointGrid(record.data(), 1);
    // The Browse page shown, as after a download.
    QTabWidget* pages = window->ui().PageControl;
    pages->setEnabled(true);
    pages->widget(2)->setEnabled(true);
    pages->setCurrentIndex(2);
    QTableView* grid = window->ui().StringGrid1;
    grid->setEnabled(true);
    QApplication::processEvents();
    grid->setCurrentIndex(grid->model()->index(0, 4));

    QWidget* target = c.control(window->ui());
    ASSERT_NE(target, nullptr);
    target->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key_Return);
    window->WaitForIdle();
    EXPECT_EQ(ConnectRan(), c.connects);
    if (!c.connects) EXPECT_EQ(dialogs.boxes, c.boxes);
    EXPECT_EQ(opener.urls.size(), c.urls);
  }
}

// Tab reaches the Connection group and the console in the service view; in
// the panel view, where they lie beyond the client area, it stays on the
// panel's four controls (Alt+C and Alt+E reach the Connection group there).
TEST_F(KeyboardTest, TabReachesTheConnectionAndConsoleInTheServiceViewOnly) {
  Ui::TForm1& u = window->ui();
  const std::set<QWidget*> panel = {u.ComboBox_COM, u.Edit_fw_file, u.Button_fw_file, u.Button_Ymodem_TX};
  for (const bool service : {false, true}) {
    SCOPED_TRACE(service ? "service view" : "panel view");
    window->SetServiceView(service);
    u.ComboBox_COM->setFocus();
    std::set<QWidget*> reached;
    for (int i = 0; i < 60; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* f = QApplication::focusWidget();
      // The selector's edit stands for the selector.
      if (f != nullptr) reached.insert(f == u.ComboBox_COM->lineEdit() ? u.ComboBox_COM : f);
    }
    for (QWidget* c : std::initializer_list<QWidget*>{u.Edit_fw_file, u.Button_fw_file, u.Button_Ymodem_TX})
      EXPECT_TRUE(reached.count(c)) << NameOf(c);
    for (QWidget* c : std::initializer_list<QWidget*>{u.ComboBox_COM_Baud, u.BitBtn_connect, u.BitBtn_Exit,
                                                      u.Edit_Hex_cmd, u.TX})
      EXPECT_EQ(reached.count(c), service ? 1u : 0u) << NameOf(c);
    if (!service) EXPECT_EQ(reached, panel);
  }
}

// The unbound PIN key rule: Enter moves on to the next tab stop; and the
// list-only rule of the port selector.
TEST_F(KeyboardTest, PinEnterMovesToTheNextControl) {
  Ui::TForm1& u = window->ui();
  QWidget* edit = u.Edit_fw_file;
  edit->setFocus();
  EXPECT_EQ(PinEditKey(*edit, 13), 13);
  EXPECT_EQ(QApplication::focusWidget(), u.Button_fw_file);
  EXPECT_EQ(PinEditKey(*edit, 'a'), 'a');
  EXPECT_EQ(QApplication::focusWidget(), u.Button_fw_file);
  EXPECT_EQ(ListOnlyComboKey(*u.ComboBox_COM, 13), 13);
  EXPECT_EQ(ListOnlyComboKey(*u.ComboBox_COM, '7'), 8);
}

TEST_F(KeyboardTest, AltEExits) {
  QTest::keyClick(window.get(), Qt::Key_E, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 5000));
}

}  // namespace
}  // namespace kelvo::app::test
