// What the window adds around the form: the service view and its toggles,
// the keyboard that never enters a hidden control nor gets trapped, the
// hidden Test page, dropping a firmware file, Cancel, and the box of a
// connect whose port will not open.
#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/control_state.h"
#include "app/form_finish.h"
#include "app/form_widgets.h"
#include "app/port_list.h"

#include "app_fixture.h"
#include "keyboard_fixture.h"
#include "window_views_fixture.h"
#include "device/test_items.h"
#include <QCheckBox>
#include <QHeaderView>
#include "fake_platform.h"
#include "inproc_sim.h"
#include "protocol/codes.h"
#include "protocol/packet_link.h"

namespace kelvo::app::test {
namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether `w` shows on screen at its centre: the topmost widget there is it
// or one of its children.
bool ShowsAtItsCentre(QWidget* window, QWidget* w) {
  if (!w->isVisible()) return false;
  const QPoint centre = w->mapTo(window, w->rect().center());
  QWidget* top = window->childAt(centre);
  return top == w || (top != nullptr && w->isAncestorOf(top));
}

// Shift+Tab comes as Backtab with Shift held.
Qt::KeyboardModifier Modifier(Qt::Key key) { return key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier; }

std::string NameOf(const QWidget* w) { return w != nullptr ? S(w->objectName()) : std::string("nothing"); }

// Ctrl+T and the device picture's menu toggle the service view: the pages,
// the memo and the status bar show in a resizable window, the connection
// and its settings stay as they were, and back in the panel view the window
// is the 501 x 445 panel again.
TEST_F(WindowViewsTest, ServiceViewShowsTheWholeFormAndKeepsTheConnection) {
  OpenWithDevice(5, {"--points", "40"});
  Connect(5);
  const Connection& c = window->session().connection;
  ASSERT_EQ(c.connected, 1);
  Ui::TForm1& u = ui();
  const SerialPort* port = window->session().channel.openPort;
  const std::string caption = window->windowTitle().toStdString();
  const int baud = u.ComboBox_COM_Baud->currentIndex();
  EXPECT_FALSE(ShowsAtItsCentre(window.get(), u.PageControl));
  const std::string settingsBefore = home->StoredSettingsText();

  QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
  ASSERT_TRUE(window->ServiceView());
  EXPECT_LT(window->minimumWidth(), window->maximumWidth());  // resizable
  for (QWidget* shown : std::initializer_list<QWidget*>{u.Panel_fwu, u.GroupBox_Port, u.PageControl, u.Memo_MP,
                                                        u.StatusBar1, u.Panel2, u.Memo1, u.Button_fwu_cancel}) {
    EXPECT_TRUE(ShowsAtItsCentre(window.get(), shown)) << NameOf(shown);
  }
  EXPECT_TRUE(VisibleOf(*u.Memo_MP));
  EXPECT_TRUE(Contains(MemoLines(*window, &Ui::TForm1::Memo_MP), "Device connected "));
  // No area covers another.
  QWidget* const areas[] = {u.Panel_fwu, u.GroupBox_Port, u.Memo1, u.Panel2, u.PageControl, u.Memo_MP, u.StatusBar1};
  for (QWidget* a : areas) {
    for (QWidget* b : areas) {
      if (a == b) continue;
      EXPECT_FALSE(a->geometry().intersects(b->geometry())) << NameOf(a) << " " << NameOf(b);
    }
  }
  // The pages and the memo grow with the window.
  const QSize pages = u.PageControl->size();
  const QSize memo = u.Memo_MP->size();
  u.PageControl->setCurrentIndex(2);
  window->resize(window->size() + QSize(200, 150));
  QApplication::processEvents();
  EXPECT_GT(u.PageControl->height(), pages.height());
  EXPECT_GT(u.Memo_MP->height(), memo.height());
  EXPECT_GT(u.StringGrid1->height(), 222);

  // Nothing of the connection changed.
  EXPECT_EQ(c.connected, 1);
  EXPECT_EQ(window->session().channel.openPort, port);
  EXPECT_EQ(window->windowTitle().toStdString(), caption);
  EXPECT_EQ(S(u.BitBtn_connect->text()), "Disconnect");
  EXPECT_EQ(u.ComboBox_COM_Baud->currentIndex(), baud);
  EXPECT_TRUE(c.pagesEnabled);
  EXPECT_EQ(home->StoredSettingsText(), settingsBefore);

  // Back through the picture's context menu.
  QAction* toggle = nullptr;
  for (QAction* a : u.Image1->actions()) {
    if (a->text() == "Service view") toggle = a;
  }
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(u.Image1->contextMenuPolicy(), Qt::ActionsContextMenu);
  EXPECT_TRUE(toggle->isChecked());
  toggle->trigger();
  EXPECT_FALSE(window->ServiceView());
  EXPECT_EQ(window->size(), QSize(501, 445));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_EQ(u.Panel_fwu->geometry(), QRect(-8, 0, 577, 449));
  EXPECT_EQ(u.PageControl->geometry(), QRect(20, 192, 593, 299));
  EXPECT_EQ(u.StringGrid1->geometry(), QRect(4, 4, 577, 222));
  EXPECT_FALSE(VisibleOf(*u.Memo_MP));
  EXPECT_FALSE(u.Button_fwu_cancel->isVisible());
  for (QWidget* covered : std::initializer_list<QWidget*>{u.PageControl, u.Memo_MP, u.StatusBar1}) {
    EXPECT_FALSE(ShowsAtItsCentre(window.get(), covered)) << NameOf(covered);
  }
  EXPECT_EQ(c.connected, 1);
  EXPECT_EQ(window->session().channel.openPort, port);
}

// Tab and Shift+Tab, in both views, from every control they reach: every
// stop shows on screen (in the panel view only the panel's controls, never
// the pages beneath it, the groups beyond the client area or the Test page);
// in the service view the page tabs are a stop; out of the point grid and
// the memos without typing a tab.
TEST_F(WindowViewsTest, TabStopsShowOnScreenAndLeaveTheGridAndMemos) {
  Open();
  Ui::TForm1& u = ui();
  QWidget* testPage = u.TabBIT;
  QWidget* tabBar = u.PageControl->tabBar();
  for (const bool service : {false, true}) {
    SCOPED_TRACE(service ? "service view" : "panel view");
    window->SetServiceView(service);
    // The pages' controls enabled, as a connection and a download leave them.
    window->session().connection.SetPagesEnabled(true);
    SetEnabled(*u.StringGrid1, true);
    for (const auto& [key, page] : std::vector<std::pair<Qt::Key, int>>{
             {Qt::Key_Tab, 0}, {Qt::Key_Backtab, 0}, {Qt::Key_Tab, 2}}) {
      u.PageControl->setCurrentIndex(page);
      u.ComboBox_COM->setFocus();
      std::set<QWidget*> reached;
      for (int i = 0; i < 120; ++i) {
        QTest::keyClick(QApplication::focusWidget(), key, Modifier(key));
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        reached.insert(f);
        const std::string name = NameOf(f) + " in " + NameOf(f->parentWidget());
        const QRect at(f->mapTo(window.get(), QPoint(0, 0)), f->size());
        EXPECT_TRUE(ShowsAtItsCentre(window.get(), f)) << name;
        EXPECT_TRUE(window->rect().contains(at)) << name;
        if (!service) EXPECT_TRUE(u.Panel_fwu->isAncestorOf(f)) << name;
        if (!service) EXPECT_FALSE(testPage->isAncestorOf(f)) << name;
      }
      if (service) {
        for (QWidget* c : std::initializer_list<QWidget*>{u.BitBtn_connect, u.TX, u.Memo1, u.MemoBin, u.Memo_MP}) {
          EXPECT_TRUE(reached.count(c)) << NameOf(c);
        }
        QWidget* onPage = page == 0 ? static_cast<QWidget*>(u.Button_update_sno_bin) : u.StringGrid1;
        EXPECT_TRUE(reached.count(onPage)) << NameOf(onPage);
        EXPECT_TRUE(reached.count(tabBar));
      } else {
        // The panel's four controls (the selector by its edit) and nothing else.
        EXPECT_EQ(reached.size(), 4u);
        for (QWidget* c : std::initializer_list<QWidget*>{u.Edit_fw_file, u.Button_fw_file, u.Button_Ymodem_TX}) {
          EXPECT_TRUE(reached.count(c)) << NameOf(c);
        }
        for (QWidget* c : std::initializer_list<QWidget*>{u.ComboBox_COM_Baud, u.BitBtn_connect, u.BitBtn_Exit,
                                                          u.Edit_Hex_cmd, u.TX, u.Button_update_sno_bin}) {
          EXPECT_FALSE(reached.count(c)) << NameOf(c);
        }
        EXPECT_FALSE(reached.count(tabBar));
      }
    }
    u.PageControl->setCurrentIndex(2);  // the grid's page
    // Three points in the grid, the focus on a cell with others after it.
    const std::vector<uint8_t> records(3 * 32, 0);
    window->session().pointGrid.FillPointGrid(nullptr, 3);
    window->session().pointGrid.FillPointGrid(records.data(), 3);
    QTableView* grid = u.StringGrid1;
    ASSERT_EQ(grid->model()->rowCount(), 3);
    grid->setCurrentIndex(grid->model()->index(1, 1));
    if (!service) continue;  // none of them is a stop in the panel view
    for (QWidget* trap : std::initializer_list<QWidget*>{u.StringGrid1, u.Memo_MP, u.Memo1, u.MemoBin}) {
      auto text = [trap] {
        auto* memo = qobject_cast<QPlainTextEdit*>(trap);
        return memo != nullptr ? S(memo->toPlainText()) : std::string();
      };
      const std::string before = text();
      for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        trap->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), trap) << NameOf(trap);
        QTest::keyClick(trap, key, Modifier(key));
        EXPECT_NE(QApplication::focusWidget(), trap) << NameOf(trap);
      }
      EXPECT_EQ(text(), before) << NameOf(trap);
    }
  }
  // Back in the panel view, a focus left on a page, beneath the panel,
  // returns to the panel.
  u.PageControl->setCurrentIndex(0);
  u.Button_update_sno_bin->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), u.Button_update_sno_bin);
  window->SetServiceView(false);
  QWidget* selector = u.ComboBox_COM;
  EXPECT_EQ(QApplication::focusWidget(), selector->focusProxy() ? selector->focusProxy() : selector);
}

// In the panel view Enter on any control Tab reaches never connects: the
// Connection group, where Enter connects, is no Tab stop there. Alt+C still
// connects from the panel, and the focus stays where it can be seen.
TEST_F(WindowViewsTest, EnterInThePanelViewNeverConnectsUnseen) {
  OpenWithDevice(3);
  ui().ComboBox_COM->setEditText(PortEntryText(3));
  ui().ComboBox_COM->setFocus();
  for (int i = 0; i < 12; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    if (qobject_cast<QAbstractButton*>(f) != nullptr) continue;  // Enter presses a button: Browse, Update
    QTest::keyClick(f, Qt::Key_Return);
    window->WaitForIdle();
    EXPECT_EQ(window->session().connection.connected, 0) << NameOf(f);
    EXPECT_EQ(device->serial.opens, 0) << NameOf(f);
  }
  AltC([this] { return S(ui().BitBtn_connect->text()) == "Disconnect"; });
  EXPECT_EQ(window->session().connection.connected, 1);
  EXPECT_TRUE(ui().Panel_fwu->isAncestorOf(QApplication::focusWidget()));
}

// Alt+C connects and disconnects without taking the focus from the control
// it was on, in either view, and Tab goes on from there in the form's order.
TEST_F(WindowViewsTest, AltCLeavesTheFocusWhereItWas) {
  OpenWithDevice(3);
  ui().ComboBox_COM->setEditText(PortEntryText(3));
  for (const bool service : {false, true}) {
    SCOPED_TRACE(service ? "service view" : "panel view");
    window->SetServiceView(service);
    ui().Edit_fw_file->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), ui().Edit_fw_file);
    AltC([this] { return S(ui().BitBtn_connect->text()) == "Disconnect"; });
    EXPECT_EQ(QApplication::focusWidget(), ui().Edit_fw_file) << NameOf(QApplication::focusWidget());
    // On from there: the firmware panel's live controls, then (in the
    // service view) the connection's and the page tabs; the track panel's
    // button comes after the console, at the end.
    std::vector<QWidget*> expected = {ui().Button_fw_file, ui().Button_Ymodem_TX};
    if (service) {
      expected.insert(expected.end(), {ui().BitBtn_connect, ui().BitBtn_Exit,
                                       ui().PageControl->tabBar()});
    } else {
      expected.push_back(ui().Edit_fw_file);
    }
    for (QWidget* next : expected) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(QApplication::focusWidget(), next)
          << NameOf(QApplication::focusWidget()) << " instead of " << NameOf(next);
    }
    ui().Edit_fw_file->setFocus();
    AltC([this] { return S(ui().BitBtn_connect->text()) == "Connect"; });
    EXPECT_EQ(QApplication::focusWidget(), ui().Edit_fw_file) << NameOf(QApplication::focusWidget());
  }
}

// The form's controls that nothing is bound to are disabled in the service
// view, where they would look live, with a tooltip that says the device does
// not offer them, and Tab passes them by; the panel view keeps them as the
// form has them, and the pages' rule goes on applying to them meanwhile.
TEST_F(WindowViewsTest, ControlsThatDoNothingAreDisabledInTheServiceView) {
  Open();
  Ui::TForm1& u = ui();
  const QString tip = QStringLiteral("The Kelvo does not offer this: the control does nothing");
  const std::vector<QWidget*> onPages = {u.Button_querylogstatus, u.Button_ChangeBaudRate, u.RadioGroup_logformat,
                                         u.Button_};
  std::vector<QWidget*> inert = {u.RadioGroup_download_speed};
  inert.insert(inert.end(), onPages.begin(), onPages.end());
  window->session().connection.SetPagesEnabled(true);  // as a connection leaves them
  window->SetServiceView(true);
  for (QWidget* w : inert) {
    SCOPED_TRACE(NameOf(w));
    EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(w->toolTip(), tip);
    EXPECT_TRUE(EnabledOf(*w));  // the form's own state
  }
  // The tooltip shows on the disabled control.
  QWidget* query = u.Button_querylogstatus;
  QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), query->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(query, &help);
  EXPECT_EQ(QToolTip::text(), tip);
  QToolTip::hideText();
  // Tab, on the page that holds four of them, never lands on one.
  u.PageControl->setCurrentIndex(1);
  u.ComboBox_COM->setFocus();
  for (int i = 0; i < 120; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* f = QApplication::focusWidget();
    for (QWidget* w : inert) EXPECT_FALSE(f == w || w->isAncestorOf(f)) << NameOf(w);
  }
  // A disconnect meanwhile: back in the panel view they are as the pages are.
  window->session().connection.SetPagesEnabled(false);
  for (QWidget* w : onPages) EXPECT_FALSE(EnabledOf(*w)) << NameOf(w);
  window->SetServiceView(false);
  for (QWidget* w : onPages) EXPECT_FALSE(w->isEnabled()) << NameOf(w);
  EXPECT_TRUE(u.RadioGroup_download_speed->isEnabled());  // not on a page
  window->session().connection.SetPagesEnabled(true);
  for (QWidget* w : inert) {
    EXPECT_TRUE(w->isEnabled()) << NameOf(w);
    EXPECT_TRUE(w->toolTip().isEmpty()) << NameOf(w);
  }
}

// In the panel view, arrow keys, Ctrl+Tab and the wheel on the page control,
// and a direct selection, never leave the hidden Test page current.
TEST_F(WindowViewsTest, TestPageCannotBecomeCurrentInThePanelView) {
  Open();
  ASSERT_FALSE(window->ServiceView());
  QTabWidget* pages = ui().PageControl;
  QWidget* testPage = ui().TabBIT;
  QTabBar* bar = pages->tabBar();
  ASSERT_EQ(pages->indexOf(testPage), 3);
  pages->setCurrentIndex(2);
  bar->setFocus();
  for (const auto& [key, modifier] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifier>>{
           {Qt::Key_Right, Qt::NoModifier}, {Qt::Key_Right, Qt::NoModifier}, {Qt::Key_End, Qt::NoModifier},
           {Qt::Key_Left, Qt::NoModifier}, {Qt::Key_Tab, Qt::ControlModifier},
           {Qt::Key_Tab, Qt::ControlModifier}, {Qt::Key_PageDown, Qt::ControlModifier}}) {
    QTest::keyClick(bar, key, modifier);
    EXPECT_NE(pages->currentIndex(), 3) << key;
    EXPECT_TRUE(pages->isTabVisible(pages->currentIndex()));
    EXPECT_FALSE(testPage->isVisible());
  }
  pages->setCurrentIndex(2);
  QWheelEvent down(QPointF(5, 5), bar->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(bar, &down);
  EXPECT_NE(pages->currentIndex(), 3);
  pages->setCurrentIndex(3);
  EXPECT_EQ(pages->currentIndex(), 2);  // it stays where it was
  EXPECT_FALSE(testPage->isVisible());
}

// The service view shows the whole tool set, the Test page too: connected in
// Test mode, its items, Start, the verdict picture and the battery work
// there. Back in the panel view the page hides again and is left.
TEST_F(WindowViewsTest, ServiceViewReachesTheSelfTestInTestMode) {
  OpenWithDevice(6, {"--battery", "3870", "--bit-pass-mask", "0x20"});
  Ui::TForm1& u = ui();
  QTabWidget* pages = u.PageControl;
  QWidget* testPage = u.TabBIT;
  EXPECT_FALSE(VisibleOf(*testPage));
  window->SetServiceView(true);
  EXPECT_TRUE(VisibleOf(*testPage));
  u.RadioGroup_Op->SetItemIndex(2);  // Test
  Connect(6);
  ASSERT_EQ(window->session().connection.connected, 1);
  pages->setCurrentWidget(testPage);
  QApplication::processEvents();
  ASSERT_EQ(pages->currentWidget(), testPage);
  QPushButton* start = u.BitBtn_Test;
  EXPECT_TRUE(start->isVisible());
  ASSERT_TRUE(start->isEnabled());
  for (QCheckBox* item : {u.CheckBox_RTC, u.CheckBox_FlashMemory}) {
    EXPECT_TRUE(item->isVisible() && item->isEnabled()) << NameOf(item);
    item->setChecked(true);
  }
  Click(start);
  EXPECT_EQ(S(u.Edit_batt->text()), "3870");
  // The device passed the RTC only: a result with failed items.
  EXPECT_TRUE(VisibleOf(*u.ImageYELLOWx));
  EXPECT_FALSE(VisibleOf(*u.ImageGREEN));
  EXPECT_FALSE(VisibleOf(*u.ImageRED));
  EXPECT_EQ(ColorOf(*u.CheckBox_RTC), colors::Green);
  EXPECT_EQ(ColorOf(*u.CheckBox_FlashMemory), colors::Red);

  window->SetServiceView(false);
  EXPECT_FALSE(VisibleOf(*testPage));
  EXPECT_NE(pages->currentWidget(), testPage);
}

// A .bin file dropped on the firmware panel, or on its file field, becomes
// the firmware file; anything else is refused and changes nothing.
TEST_F(WindowViewsTest, DroppedBinFileBecomesTheFirmwareFile) {
  Open();
  QLineEdit* edit = ui().Edit_fw_file;
  EXPECT_EQ(edit->placeholderText().toStdString(), "Firmware file (.bin)");
  const std::string dir = home->path();
  const std::string image = dir + "/Kelvo FW 2.15.BIN";
  std::ofstream(image) << "image";
  std::ofstream(dir + "/track.sbp") << "log";

  struct Case {
    std::vector<std::string> files;
    bool accepted;
  };
  const std::vector<Case> cases = {{{dir + "/track.sbp"}, false},
                                   {{dir + "/missing.bin"}, false},
                                   {{image, dir + "/track.sbp"}, false},
                                   {{image}, true}};
  QWidget* fwu = ui().Panel_fwu;
  for (QWidget* target : {static_cast<QWidget*>(edit), fwu}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.files.front());
      edit->setText(QStringLiteral(" "));
      QMimeData mime;
      QList<QUrl> urls;
      for (const std::string& f : c.files) urls << QUrl::fromLocalFile(QString::fromStdString(f));
      mime.setUrls(urls);
      const QPoint at = target->rect().center();
      QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &enter);
      QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &drop);
      EXPECT_EQ(S(edit->text()), c.accepted ? std::filesystem::path(image).make_preferred().string() : " ");
    }
  }
}

// Cancel in the service view during a download: the download ends at its
// next wait (no block is asked for after it) with its cancel texts, the
// file keeps the whole blocks that arrived, and the next operation runs
// normally.
TEST_F(WindowViewsTest, CancelEndsADownloadKeepingWholeBlocks) {
  // 24 blocks of 8 KB at the line rate of 230400 bps: some 9 s for the
  // whole log on the device's clock.
  OpenWithDevice(6, {"--points", "6144", "--pace"});
  window->SetServiceView(true);
  QPushButton* cancel = ui().Button_fwu_cancel;
  EXPECT_TRUE(cancel->isVisible());
  EXPECT_FALSE(cancel->isEnabled());  // nothing runs
  ui().ComboBox_COM_Baud->setCurrentIndex(6);
  Connect(6);
  ASSERT_EQ(window->session().connection.connected, 1);

  const std::string target = home->File("log.sbp");
  ui().Edit_Filename->setText(Q(target));
  bool enabledWhileRunning = false, enabledAfterCancel = true;
  size_t blocksAtCancel = 0;
  AfterOnClock(*window, device->clock, 1500, [&] {
    enabledWhileRunning = cancel->isEnabled();
    blocksAtCancel = device->Requests(CMD_READ_BLOCK).size();
    cancel->click();
    enabledAfterCancel = cancel->isEnabled();
  });
  const int64_t start = device->clock.now;
  Click(ui().Button_downloadlog);
  EXPECT_LT(device->clock.now - start, 6000 * 1000);
  EXPECT_TRUE(enabledWhileRunning);
  EXPECT_FALSE(enabledAfterCancel);  // a Cancel is asked for once
  EXPECT_EQ(device->Requests(CMD_READ_BLOCK).size(), blocksAtCancel);

  const std::string kept = ReadBytes(target);
  const std::string full(device->device().state.log.begin(), device->device().state.log.end());
  ASSERT_EQ(full.size(), 6144u * 32);
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), full.size());
  EXPECT_EQ(kept.size() % 8192, 0u);
  EXPECT_EQ(kept, full.substr(0, kept.size()));
  // A cancel is boxed as one, with what was kept, not as a failure.
  EXPECT_FALSE(Contains(dialogs.boxes, "Download failed!"));
  EXPECT_FALSE(Contains(MemoLines(*window, &Ui::TForm1::Memo_MP), "Failed to download log data!"));
  EXPECT_TRUE(Contains(dialogs.boxes, "Download cancelled: kept " + std::to_string(kept.size()) +
                                          " bytes (whole blocks) in " + target))
      << testing::PrintToString(dialogs.boxes);
  // The memo says what was kept, and where.
  EXPECT_TRUE(Contains(MemoLines(*window, &Ui::TForm1::Memo_MP),
                       "Cancelled: kept " + std::to_string(kept.size()) + " bytes (whole blocks) in " + target));

  // The cancel is over: the port is usable and the window stays.
  EXPECT_FALSE(window->session().channel.abortRequested);
  EXPECT_FALSE(cancel->isEnabled());
  EXPECT_EQ(Status(), "Cancelled.");
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->session().connection.connected, 1);
  Click(ui().BitBtn_connect);  // disconnects normally
  EXPECT_EQ(window->session().connection.connected, 0);
  EXPECT_TRUE(Contains(MemoLines(*window, &Ui::TForm1::Memo_MP), "Device disconnected."));
}

// A port that will not open: the form's memo lines as before, and now a box
// that names the port and the cause; Alt+C works whatever the caption says.
TEST_F(WindowViewsTest, MissingPortGetsABoxAndAltCSurvivesTheCaption) {
  OpenWithDevice(8);
  ui().ComboBox_COM->setEditText(PortEntryText(42));
  AltC([this] { return !dialogs.boxes.empty(); });
  EXPECT_TRUE(Contains(MemoLines(*window, &Ui::TForm1::Memo_MP), "Open COM port error!"));
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].rfind("Device not detected, check COM port and try again!\nCOM42: ", 0), 0u)
      << dialogs.boxes[0];
  EXPECT_EQ(S(ui().BitBtn_connect->text()), "Connect");

  // Connected, the caption is "Disconnect", and Alt+C still reaches it.
  ui().ComboBox_COM->setEditText(PortEntryText(8));
  AltC([this] { return S(ui().BitBtn_connect->text()) == "Disconnect"; });
  ASSERT_EQ(window->session().connection.connected, 1);
  AltC([this] { return S(ui().BitBtn_connect->text()) == "Connect"; });
  EXPECT_EQ(window->session().connection.connected, 0);
  EXPECT_EQ(dialogs.boxes.size(), 1u);  // a disconnect adds no box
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

}  // namespace
}  // namespace kelvo::app::test
