// The window as it starts: caption, selections, what is hidden, the control
// tree under the form's names, the layout, the keyboard and the window-level
// toggles.
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include "app/app_identity.h"
#include "app/form_widgets.h"
#include "app/gauge_widget.h"
#include "app_fixture.h"
#include "tests/trackdata/track_fixtures.h"

namespace kelvo::app::test {
namespace {

using StartupTest = WindowTest;

TEST_F(StartupTest, FirstStartWithEmptySettings) {
  AddPort(10);
  AddPort(3);
  AddPort(4);
  auto w = MakeWindow();
  w->show();
  QtForm& f = w->form();

  EXPECT_EQ(w->windowTitle().toStdString(), "Kelvo Updater V1.1V0529U");
  EXPECT_EQ(f.Text("ComboBox_COM"), "COM  3");  // the lowest port of the list
  EXPECT_EQ(f.ItemIndex("ComboBox_COM_Baud"), 7);
  EXPECT_EQ(f.Text("ComboBox_COM_Baud"), "460800 bps");
  EXPECT_EQ(f.ItemIndex("PageControl"), 0);
  EXPECT_EQ(f.ItemIndex("RadioGroup_Op"), 0);
  EXPECT_EQ(f.ItemIndex("RadioGroup_download_speed"), 2);

  EXPECT_FALSE(f.Visible("Memo_MP"));
  EXPECT_FALSE(f.Visible("TabBIT"));
  EXPECT_FALSE(f.Enabled("TabBIT"));
  EXPECT_TRUE(f.Enabled("BitBtn_connect"));
  EXPECT_EQ(f.Text("BitBtn_connect"), "&Connect ");
  EXPECT_TRUE(f.Visible("ImageGRAY"));
  for (const char* lamp : {"ImageGREEN", "ImageRED", "ImageYELLOWx"}) EXPECT_FALSE(f.Visible(lamp)) << lamp;
  EXPECT_TRUE(f.Visible("TrackBar_Download"));
  EXPECT_TRUE(f.Visible("Button_Downloadx"));
  EXPECT_EQ(f.Color("MaskEdit_sno"), 0x6D6D6Du);
  EXPECT_EQ(f.receiveGauge.Tag(), 1);
  EXPECT_EQ(f.Tag("CGauge_uart"), 1);

  // Shown: the pages are disabled around no connection, except what the
  // offline conversion needs.
  EXPECT_FALSE(w->session().connection.pagesEnabled);
  EXPECT_TRUE(f.Enabled("PageControl"));
  EXPECT_FALSE(f.Enabled("Button_downloadlog"));
  EXPECT_FALSE(f.Enabled("Button_update_sno_bin"));
  EXPECT_TRUE(f.Enabled("Edit_Filename"));
  EXPECT_TRUE(f.Enabled("BitBtn_offline_convert"));
  EXPECT_FALSE(f.Enabled("BitBtn_MapView"));

  // The port list went to nothing else; the first rebuild never asks.
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(MemoLines(*w, "Memo1"), std::vector<std::string>{"Memo1"});
}

TEST_F(StartupTest, NoPortsKeepsTheFormText) {
  auto w = MakeWindow();
  EXPECT_EQ(w->comboCom().count(), 0);
  EXPECT_EQ(w->form().Text("ComboBox_COM"), "COM1");
}

// The pages rule over the window's controls: what follows the state the
// connection tells and what is always left enabled or disabled.
TEST_F(StartupTest, PagesFollowTheConnectionExceptTheFixedControls) {
  auto w = MakeWindow();
  QtForm& f = w->form();
  Connection& connection = w->session().connection;
  connection.operationMode = OperationMode::DataLink;
  connection.SetPagesEnabled(false);
  for (const char* c : {"TabSheet_login", "MaskEdit_sno", "Button_update_sno_bin",
                        "Button_downloadlog", "TRK_Erase", "TabBIT", "CheckBox_RTC",
                        "BitBtn_Test", "Button_Reboot", "Edit_StringGrid"})
    EXPECT_FALSE(f.Enabled(c)) << c;
  for (const char* c : {"PageControl", "Edit_Filename", "Button_Browse", "BitBtn_offline_convert",
                        "TabSheet_logdata", "GroupBox1", "Label_convert_statistic",
                        "CheckBox_Google_Earth_View", "StringGrid1"})
    EXPECT_TRUE(f.Enabled(c)) << c;
  EXPECT_FALSE(f.Enabled("BitBtn_MapView"));

  connection.SetPagesEnabled(true);
  for (const char* c : {"MaskEdit_sno", "Button_downloadlog", "CheckBox_KEY", "BitBtn_Test"})
    EXPECT_TRUE(f.Enabled(c)) << c;
  EXPECT_FALSE(f.Enabled("BitBtn_MapView"));
}

TEST_F(StartupTest, PagesInTestModeLeaveTheLogDataControlsAlone) {
  auto w = MakeWindow();
  QtForm& f = w->form();
  Connection& connection = w->session().connection;
  connection.operationMode = OperationMode::Test;
  connection.SetPagesEnabled(true);
  f.SetEnabled("Button_clearlog", false);
  connection.SetPagesEnabled(false);
  EXPECT_TRUE(f.Enabled("Button_downloadlog"));  // kept its enabled state
  EXPECT_FALSE(f.Enabled("Button_clearlog"));    // kept its disabled state
  EXPECT_TRUE(f.Enabled("TabSheet_logdata"));
  EXPECT_FALSE(f.Enabled("MaskEdit_sno"));       // other pages follow
  EXPECT_FALSE(f.Enabled("CheckBox_RTC"));

  connection.SetPagesEnabled(true);
  EXPECT_FALSE(f.Enabled("Button_clearlog"));
  EXPECT_TRUE(f.Enabled("Button_Browse"));       // enabled by the fixed rule
}

TEST_F(StartupTest, CaptionsHintsAndItems) {
  auto w = MakeWindow();
  QtForm& f = w->form();
  const std::vector<std::pair<const char*, const char*>> captions = {
      {"Button_fw_file", "Browse"},
      {"Button_Ymodem_TX", "Update"},
      {"Edit_fw_file", " "},
      {"GroupBox_Port", "Connection"},
      {"RadioGroup_Op", "Operations"},
      {"BitBtn_Exit", "&Exit"},
      {"RadioGroup_download_speed", "Download Speed"},
      {"Label_fw_version", "Label_fw_version"},
      {"Button_debug", "ZelkLink Debug ON"},
      {"Panel2", "Panel2"},
      {"Edit_Hex_cmd", " "},
      {"TX", "TX"},
      {"TabSheet_login", "Settings"},
      {"TabSheet_logdata", "Log Data"},
      {"TabSheet_Browse", "Browse"},
      {"TabBIT", "Test"},
      {"Button_update_sno_bin", "Update SNo "},
      {"Button_QuickClear", "Quick Clear "},
      {"Label8", "Maximum Points "},
      {"Edit_pk_size", "8"},
      {"GroupBox1", "File Selection"},
      {"Edit_Filename", " "},
      {"GroupBoxTestItems", "Auto Test "},
      {"BitBtn_Test", "Start "},
      {"Button_GPS_ColdStart", "GPS  Cold Start Test"},
      {"Label1", "單板檢測項目"},
      {"Label5", "目視檢測項目"},
  };
  for (const auto& [name, caption] : captions) EXPECT_EQ(f.Text(name), caption) << name;

  const std::vector<std::pair<const char*, const char*>> hints = {
      {"ComboBox_COM_Baud", "Baud rate for login in "},
      {"ComboBox_logbaudrate", "Baud rate for data download"},
      {"Edit_username", "CHAR(15)"},
      {"BitBtn_offline_convert", "convert SBP to GPX,KML,NMEA,PLT"},
      {"StringGrid1", "Double click to view point on map!"},
      {"BitBtn_MapView", "convert SBP to KML,PLT,NMEA"},
  };
  for (const auto& [name, hint] : hints) EXPECT_EQ(f.Control(name)->toolTip().toStdString(), hint) << name;
  EXPECT_EQ(f.As<QTabWidget>("PageControl")->tabToolTip(0).toStdString(), "start addr");

  const QStringList rates = {"4800 bps",   "9600 bps",   "19200 bps",  "38400 bps",
                             "57600 bps",  "115200 bps", "230400 bps", "460800 bps"};
  for (const char* combo : {"ComboBox_COM_Baud", "ComboBox_logbaudrate"}) {
    QStringList items;
    auto* c = f.As<QComboBox>(combo);
    for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
    EXPECT_EQ(items, rates) << combo;
  }
  EXPECT_EQ(f.As<RadioGroup>("RadioGroup_Op")->Items(),
            (QStringList{"Data Link", "Firmware Update", "Test"}));
  EXPECT_EQ(f.As<RadioGroup>("RadioGroup_logformat")->Items().size(), 4);
  EXPECT_EQ(f.ItemIndex("TrackBar_Download"), 10);
  EXPECT_TRUE(f.Checked("CheckBox_SNO_AUTO_INCREASE"));
  EXPECT_FALSE(f.Visible("CheckBox_SNO_AUTO_INCREASE"));
  EXPECT_FALSE(f.Enabled("MaskEdit_sno"));
  for (const char* hidden : {"ComboBox_logbaudrate", "Button1", "Button2", "Button3", "Button_debug",
                             "Edit_BPM", "BitBtn_MapView", "CheckBox_splite_track"}) {
    EXPECT_FALSE(f.Visible(hidden)) << hidden;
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
  QWidget* panel1 = w->form().Control("Panel1");
  EXPECT_EQ(panel1->geometry(), QRect(0, 0, 501, 445));
  QWidget* fwu = w->form().Control("Panel_fwu");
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
  QtForm& f = w->form();
  const char* service[] = {"CheckBox_TTFF", "Button_VCON_ON", "Button_GPSVCOM_OFF", "Button_GPSPWROFF",
                           "Button_GPSPWRON", "Button_GPS_ColdStart", "Button_Reboot"};
  QTest::mouseDClick(f.Control("Image1"), Qt::LeftButton);
  for (const char* c : service) EXPECT_TRUE(f.Visible(c)) << c;
  QTest::mouseDClick(f.Control("Image2"), Qt::LeftButton);
  for (const char* c : service) EXPECT_FALSE(f.Visible(c)) << c;
  EXPECT_FALSE(w->serviceControlsShown);
}

TEST_F(StartupTest, HeightToggleAndF1Colour) {
  auto w = MakeWindow();
  w->show();
  // A double click on a panel stays there: the window surface is covered.
  QTest::mouseDClick(w->form().Control("Panel_fwu"), Qt::LeftButton);
  EXPECT_FALSE(w->compactHeight);

  w->FormDblClick();
  EXPECT_TRUE(w->compactHeight);
  EXPECT_EQ(w->frameGeometry().height(), 32 + 153);
  w->FormDblClick();
  EXPECT_EQ(w->frameGeometry().height(), 32 + 10);

  w->FormKeyDown(112);
  EXPECT_EQ(w->form().Color("Form1"), colors::Green);
  w->FormKeyDown(112);
  EXPECT_NE(w->form().Color("Form1"), colors::Green);
  w->FormKeyDown(113);  // other keys do nothing
  EXPECT_NE(w->form().Color("Form1"), colors::Green);
}

TEST_F(StartupTest, GaugesClampAndShowThePercentage) {
  auto w = MakeWindow();
  auto* fwu = w->form().As<GaugeWidget>("CGauge_fwu");
  EXPECT_EQ(fwu->BackColor(), QColor(Qt::yellow));
  EXPECT_EQ(fwu->ForeColor(), QColor(Qt::red));
  EXPECT_EQ(w->form().As<GaugeWidget>("CGauge_uart")->ForeColor(), QColor(0, 0, 128));
  struct Case {
    int max, progress, shown, percent;
  };
  for (const Case& c : {Case{100, 0, 0, 0}, Case{200, 50, 50, 25}, Case{200, 500, 200, 100},
                        Case{65536, 65535, 65535, 99}, Case{100, -5, 0, 0}}) {
    w->form().firmwareGauge.SetMaxValue(c.max);
    w->form().firmwareGauge.SetProgress(c.progress);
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
  QtForm& f = w->form();
  auto* label = f.As<QLabel>("Label_port");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->buddy(), f.Control("ComboBox_COM"));
  for (const char* control : {"Image1", "ComboBox_COM", "Edit_fw_file", "Button_fw_file", "CGauge_fwu",
                              "Button_Ymodem_TX"})
    EXPECT_FALSE(f.Control(control)->toolTip().isEmpty()) << control;
  EXPECT_TRUE(f.Control("Image1")->toolTip().contains(QStringLiteral("Ctrl+T: all tools")));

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
  auto* user = f.As<QLineEdit>("Edit_username");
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
  bool ConnectRan() { return Contains(MemoLines(*window, "Memo_MP"), "Open COM port error!"); }
  std::unique_ptr<TForm1> window;
};

TEST_F(KeyboardTest, AltCConnects) {
  QTest::keyClick(window.get(), Qt::Key_C, Qt::AltModifier);
  QTest::qWait(300);  // a mnemonic presses the button visibly first
  EXPECT_TRUE(ConnectRan());
  EXPECT_EQ(window->form().Text("BitBtn_connect"), "Connect");
}

// Enter does what the focused control means: the console line sends (here
// without a port, so its box shows), the grid opens the point's map link, the
// firmware file field does nothing; only the Connection group connects.
TEST_F(KeyboardTest, EnterDoesWhatTheFocusedControlMeans) {
  struct Case {
    const char* control;
    bool connects;
    std::vector<std::string> boxes;
    size_t urls;
  };
  const Case cases[] = {
      {"Edit_fw_file", false, {}, 0},
      {"Edit_Hex_cmd", false, {"Port not enabled error!"}, 0},
      {"StringGrid1", false, {}, 1},
      {"RadioGroup_Op", true, {}, 0},  // its first radio button
      {"BitBtn_connect", true, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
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
    auto* pages = window->form().As<QTabWidget>("PageControl");
    pages->setEnabled(true);
    pages->widget(2)->setEnabled(true);
    pages->setCurrentIndex(2);
    auto* grid = window->form().As<QTableView>("StringGrid1");
    grid->setEnabled(true);
    QApplication::processEvents();
    grid->setCurrentIndex(grid->model()->index(0, 4));

    QWidget* target = window->form().Control(c.control);
    if (auto* group = qobject_cast<RadioGroup*>(target)) target = group->findChild<QRadioButton*>();
    ASSERT_NE(target, nullptr);
    target->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key_Return);
    EXPECT_EQ(ConnectRan(), c.connects);
    if (!c.connects) EXPECT_EQ(dialogs.boxes, c.boxes);
    EXPECT_EQ(opener.urls.size(), c.urls);
  }
}

// Tab reaches the Connection group and the console in the service view; in
// the panel view, where they lie beyond the client area, it stays on the
// panel's four controls (Alt+C and Alt+E reach the Connection group there).
TEST_F(KeyboardTest, TabReachesTheConnectionAndConsoleInTheServiceViewOnly) {
  const std::set<std::string> panel = {"ComboBox_COM", "Edit_fw_file", "Button_fw_file", "Button_Ymodem_TX"};
  for (const bool service : {false, true}) {
    SCOPED_TRACE(service ? "service view" : "panel view");
    window->SetServiceView(service);
    window->comboCom().setFocus();
    std::set<std::string> reached;
    for (int i = 0; i < 60; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* f = QApplication::focusWidget();
      // The selector's edit stands for the selector.
      if (f != nullptr) reached.insert((f->objectName().isEmpty() ? f->parentWidget() : f)->objectName().toStdString());
    }
    for (const char* c : {"Edit_fw_file", "Button_fw_file", "Button_Ymodem_TX"}) EXPECT_TRUE(reached.count(c)) << c;
    for (const char* c : {"ComboBox_COM_Baud", "BitBtn_connect", "BitBtn_Exit", "Edit_Hex_cmd", "TX"})
      EXPECT_EQ(reached.count(c), service ? 1u : 0u) << c;
    if (!service) EXPECT_EQ(reached, panel);
  }
}

// The unbound PIN key rule: Enter moves on to the next tab stop.
TEST_F(KeyboardTest, PinEnterMovesToTheNextControl) {
  QWidget* edit = window->form().Control("Edit_fw_file");
  edit->setFocus();
  EXPECT_EQ(window->MaskEdit_PINKeyPress(*edit, 13), 13);
  EXPECT_EQ(QApplication::focusWidget(), window->form().Control("Button_fw_file"));
  EXPECT_EQ(window->MaskEdit_PINKeyPress(*edit, 'a'), 'a');
  EXPECT_EQ(QApplication::focusWidget(), window->form().Control("Button_fw_file"));
  // And the list-only rule of the port selector.
  EXPECT_EQ(window->ComboBox_COMKeyPress(13), 13);
  EXPECT_EQ(window->ComboBox_COMKeyPress('7'), 8);
}

TEST_F(KeyboardTest, AltEExits) {
  QTest::keyClick(window.get(), Qt::Key_E, Qt::AltModifier);
  QTest::qWait(300);
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace kelvo::app::test
