// The form as it is finished: captions, hints and items under the form's
// names, the firmware panel over the client area, the panel's words and the
// user name as it is typed, and captions that fit and read on their colours.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QFontDatabase>

#include "app/app_identity.h"
#include "app/control_state.h"
#include "app/form_widgets.h"
#include "app/gauge_widget.h"
#include "app_fixture.h"
#include "window_views_fixture.h"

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

std::string NameOf(const QWidget* w) { return w != nullptr ? S(w->objectName()) : std::string("nothing"); }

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

// Captions that used to be cut off fit their controls, and the self-test's
// verdict colours leave the item captions readable.
TEST_F(WindowViewsTest, CaptionsFitAndReadOnTheirColours) {
  if (QFontDatabase::families().isEmpty())
    GTEST_SKIP() << "this platform has no fonts to measure (offscreen on Windows)";
  Open();
  Ui::TForm1& u = ui();
  QPushButton* connect = u.BitBtn_connect;
  connect->setText(QStringLiteral("Disconnect"));
  EXPECT_GE(connect->width(), connect->sizeHint().width());
  for (QCheckBox* box : {u.CheckBox_Google_Earth_View, u.CheckBox_native_writer}) {
    EXPECT_GE(box->width(), box->sizeHint().width()) << NameOf(box);
    EXPECT_LE(box->geometry().right(), u.TabSheet_logdata->width()) << NameOf(box);
  }
  // The writer's check box sits beside the statistics line, not over it.
  EXPECT_FALSE(u.CheckBox_native_writer->geometry().intersects(u.Label_convert_statistic->geometry()));

  QTableView* grid = u.StringGrid1;
  const QFontMetrics header = grid->horizontalHeader()->fontMetrics();
  for (int c = 0; c < grid->model()->columnCount(); ++c) {
    const QString text = grid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_GE(grid->columnWidth(c), header.horizontalAdvance(text) + 8) << text.toStdString();
  }

  // The self-test's items: every check box of its group.
  const QList<QCheckBox*> items = u.GroupBoxTestItems->findChildren<QCheckBox*>();
  ASSERT_EQ(items.size(), 14);
  for (QCheckBox* box : items) {
    EXPECT_GE(box->width(), box->sizeHint().width()) << NameOf(box);
    for (const uint32_t colour : {colors::Green, colors::Red, colors::Gray, colors::White}) {
      SetColor(*box, colour);
      // As an enabled item shows it (a connection in Test mode enables them).
      const QColor back = box->palette().color(QPalette::Active, QPalette::Window);
      const QColor text = box->palette().color(QPalette::Active, QPalette::WindowText);
      EXPECT_GE(std::abs(back.lightness() - text.lightness()), 100)
          << NameOf(box) << " on " << back.name().toStdString();
    }
  }
}

}  // namespace
}  // namespace kelvo::app::test
