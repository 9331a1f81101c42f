/*
 * Builds the form's whole widget tree in code, at fixed pixel positions and without layouts.
 * BuildControlTree creates the main panel and calls one builder per area, and the builders use
 * small helpers that create a control, name it and place it. Object names and Tag properties are
 * what other code goes by afterwards, so they matter as much as the widgets. Two orders count:
 * creation order gives the tab order, and the raise calls at the end give the stacking. Nothing is
 * connected to a handler here.
 */
#include "app/control_tree.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QKeySequence>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include "app/app_identity.h"
#include "app/device_picture.h"
#include "app/form_widgets.h"
#include "app/gauge_widget.h"
#include "app/qt_form.h"
#include "device/baud_rates.h"
#include "device/test_items.h"

namespace kelvo::app {
namespace {

// Windows' light 3-D colour and button face.
const QColor kLight3D(0xE3, 0xE3, 0xE3);
const QColor kButtonFace(0xF0, 0xF0, 0xF0);

template <typename W>
W* Named(W* w, const char* name, int x, int y, int width, int height) {
  // Returns the pointer with its concrete type, so a caller can go on setting it up. The position
  // is relative to the parent, and the parent owns the widget.
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(x, y, width, height);
  return w;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int x, int y,
                    int w = 100, int h = 25) {
  auto* b = Named(new QPushButton(caption, parent), name, x, y, w, h);
  // Enter on a focused button clicks it.
  b->setAutoDefault(true);
  return b;
}

QLabel* Label(QWidget* parent, const char* name, const QString& caption, int x, int y,
              int w = 120, int h = 17) {
  return Named(new QLabel(caption, parent), name, x, y, w, h);
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text, int x, int y, int w = 120,
                int h = 23) {
  auto* e = Named(new QLineEdit(parent), name, x, y, w, h);
  e->setText(text);
  // setText leaves the cursor at the end; at 0 a text longer than the edit shows its beginning.
  e->setCursorPosition(0);
  return e;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& caption, int x, int y,
                 bool ticked, int tag = 0, int w = 140) {
  auto* c = Named(new QCheckBox(caption, parent), name, x, y, w, 19);
  c->setChecked(ticked);
  // TagOf reads this property back, and for the self-test boxes it decides which bit of the mask
  // they stand for.
  c->setProperty("Tag", tag);
  return c;
}

QComboBox* BaudCombo(QWidget* parent, const char* name, int x, int y, int w, int index,
                     const char* hint) {
  auto* c = Named(new QComboBox(parent), name, x, y, w, 23);
  c->addItems(BaudRateItems());
  // Must come after addItems: an empty box has no item to select and would stay without a
  // selection.
  c->setCurrentIndex(index);
  c->setToolTip(QString::fromLatin1(hint));
  return c;
}

QWidget* Page(PageControl* pages, const char* name, const QString& caption, int tag) {
  // Created without a parent because addTab hands the page to the tab widget, which owns it from
  // then on. The tab index follows the order of the calls.
  auto* page = new QWidget;
  page->setObjectName(QString::fromLatin1(name));
  page->setProperty("Tag", tag);
  pages->addTab(page, caption);
  return page;
}

void BuildFirmwarePanel(QWidget* panel1) {
  auto* fwu = Named(new Panel(panel1), "Panel_fwu", -8, 0, 577, 449);
  QPalette pal = fwu->palette();
  pal.setColor(QPalette::Window, kLight3D);
  fwu->setPalette(pal);

  auto* picture = Named(new DevicePicture(fwu), "Image1", 128, 56, 177, 225);
  picture->setToolTip(QStringLiteral("Ctrl+T: all tools (the service view); right click for the menu"));
  auto* com = Named(new DropDownComboBox(fwu), "ComboBox_COM", 410, 171, 80, 23);
  com->setEditable(true);
  // A port name typed by hand is used as text only and does not become an entry of the list.
  com->setInsertPolicy(QComboBox::NoInsert);
  com->setEditText(QStringLiteral("COM1"));
  com->lineEdit()->setPlaceholderText(QStringLiteral("Port"));
  com->setToolTip(QStringLiteral("The serial port of the Kelvo; the list follows the devices plugged in"));
  // Added by the window: what the selector is for.
  auto* portLabel = Label(fwu, "Label_port", QStringLiteral("Serial port:"), 410, 150, 120, 20);
  portLabel->setBuddy(com);
  // FormChildren leaves the window's additions out, so enabling and disabling the form's controls
  // passes this label by.
  portLabel->setProperty(kWindowAddition, true);
  auto* file = Named(new FileNameEdit(fwu), "Edit_fw_file", 32, 344, 360, 24);
  file->setText(QStringLiteral(" "));
  file->setCursorPosition(0);
  file->setPlaceholderText(QStringLiteral("Firmware file (.bin)"));
  file->setToolTip(QStringLiteral("The firmware image to send: a .bin file of at most 131072 bytes"));
  Button(fwu, "Button_fw_file", QStringLiteral("Browse"), 410, 344, 80, 24)
      ->setToolTip(QStringLiteral("Choose the firmware file"));
  Named(new GaugeWidget(fwu, Qt::yellow, Qt::red), "CGauge_fwu", 32, 392, 360, 20)
      ->setToolTip(QStringLiteral("Progress of the firmware transfer"));
  Button(fwu, "Button_Ymodem_TX", QStringLiteral("Update"), 410, 392, 80, 24)
      ->setToolTip(QStringLiteral("Reboot the device into its boot loader and send the firmware file"));

  // Added by the window: what the running update is doing, one line under
  // the gauge, and (in the service view) a Cancel beside it.
  auto* phase = Label(fwu, "Label_fwu_phase", QString(), 32, 416, 360, 20);
  phase->setProperty(kWindowAddition, true);
  auto* cancel = Button(fwu, "Button_fwu_cancel", QStringLiteral("Cancel"), 496, 392, 72, 24);
  cancel->setProperty(kWindowAddition, true);
  cancel->setToolTip(QStringLiteral("End the running operation at its next wait"));
  // Qt shows a child together with its parent unless the child was hidden explicitly. The same
  // holds for the other controls hidden right after they are created.
  cancel->hide();
}

void BuildConnectionGroup(QWidget* panel1) {
  auto* group = Named(new QGroupBox(QStringLiteral("Connection"), panel1), "GroupBox_Port", 723, 68,
                      420, 109);
  auto* op = Named(new RadioGroup(group, QStringLiteral("Operations"),
                                  {QStringLiteral("Data Link"), QStringLiteral("Firmware Update"),
                                   QStringLiteral("Test")}),
                   "RadioGroup_Op", 4, 18, 148, 86);
  op->SetItemIndex(0);
  BaudCombo(group, "ComboBox_COM_Baud", 156, 18, 104, 5, "Baud rate for login in ");
  // Wide enough for "Disconnect"; Alt+C stays with it whatever its caption.
  auto* connect = Button(group, "BitBtn_connect", QStringLiteral("&Connect "), 264, 16, 86, 26);
  connect->setDefault(true);
  connect->setEnabled(false);
  // Kept as a property because a new caption without an ampersand clears the button's shortcut,
  // and ShowButtonCaption has to put it back.
  connect->setProperty(kAccelerator, QKeySequence(Qt::ALT | Qt::Key_C));
  Button(group, "BitBtn_Exit", QStringLiteral("&Exit"), 354, 16, 60, 26);
  auto* speed = Named(new RadioGroup(group, QStringLiteral("Download Speed"),
                                     {QStringLiteral("High"), QStringLiteral("Normal"),
                                      QStringLiteral("Unchanged")},
                                     3),
                      "RadioGroup_download_speed", 156, 44, 258, 42);
  speed->SetItemIndex(2);
  // The starting index 7 lasts only until the first click on Connect: BeginConnectClick then
  // copies the index of ComboBox_COM_Baud into this box, which works only while both have the same
  // items in the same order.
  auto* logBaud = BaudCombo(group, "ComboBox_logbaudrate", 240, 46, 100, 7,
                            "Baud rate for data download");
  logBaud->hide();
  Label(group, "Label_fw_version", QStringLiteral("Label_fw_version"), 156, 89, 112);
  Label(group, "Label_version", QStringLiteral("Label_version"), 270, 89, 144);
  Button(group, "Button1", QStringLiteral("Button1"), 6, 80, 60)->hide();
  Button(group, "Button2", QStringLiteral("Button2"), 70, 80, 60)->hide();
  Button(group, "Button3", QStringLiteral("Button3"), 134, 80, 60)->hide();
  Button(group, "Button_debug", QStringLiteral("ZelkLink Debug ON"), 200, 80, 120)->hide();
}

void BuildSettingsPage(QWidget* page) {
  Label(page, "Label_vers", QStringLiteral("version"), 16, 14, 400);
  Label(page, "Label3", QStringLiteral("Serial No"), 16, 50, 80);
  auto* sno = Named(new QLineEdit(page), "MaskEdit_sno", 100, 46, 120, 24);
  // Nine places for digits, with an underscore shown for an empty one. ShowDeviceFields pads the
  // number with zeros, so a device's serial number fills the places from the left without gaps.
  sno->setInputMask(QStringLiteral("000000000;_"));
  sno->setEnabled(false);
  QFont bold = sno->font();
  bold.setBold(true);
  sno->setFont(bold);
  QPalette green = sno->palette();
  green.setColor(QPalette::Text, QColor(0, 128, 0));
  green.setColor(QPalette::Disabled, QPalette::Text, QColor(0, 128, 0));
  sno->setPalette(green);
  Button(page, "Button_update_sno_bin", QStringLiteral("Update SNo "), 236, 45, 130, 26);
  Check(page, "CheckBox_SNO_AUTO_INCREASE", QStringLiteral("Auto Increased"), 380, 49, true)->hide();
  Label(page, "Label4", QStringLiteral("Username"), 16, 90, 80);
  // The validator below matches the whole text against 0 to 15 characters, so a sixteenth
  // keystroke is refused. The (?s) lets the dot match a line break too; without it such a
  // character would be refused for its kind and not for the length.
  auto* user = Edit(page, "Edit_username", QString(), 100, 86, 120, 24);
  user->setToolTip(QStringLiteral("CHAR(15)"));
  // At most the device's 15 characters as it is typed. Every character
  // typed stays: one the device cannot keep (a letter beyond ASCII) is
  // refused with a box by the Update button, never dropped without a word.
  // (A text set by the program is kept whole, so that the button's check
  // still sees it.)
  user->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("(?s).{0,15}")), user));
  Button(page, "Button_update_username_bin", QStringLiteral("Update Username"), 236, 85, 130, 26);
}

void BuildLogDataPage(QWidget* page) {
  Label(page, "Label8", QStringLiteral("Maximum Points "), 8, 10, 100);
  auto* maxPoints = Edit(page, "Edit_maximumpoints", QStringLiteral("0"), 108, 6, 96);
  // ShowDeviceFields fills this edit and the one for the logged points; read-only still lets the
  // user select and copy the number.
  maxPoints->setReadOnly(true);
  Label(page, "Label_record_count", QStringLiteral("Points Logged"), 8, 40, 100);
  auto* logged = Edit(page, "Edit_pointslogged", QStringLiteral("0"), 108, 36, 96);
  logged->setReadOnly(true);

  Button(page, "Button_downloadlog", QStringLiteral("Download Data"), 214, 5, 120, 26);
  auto* track = Named(new QSlider(Qt::Horizontal, page), "TrackBar_Download", 214, 36, 120, 24);
  // The range begins at 1, so the slider cannot stand for zero.
  track->setRange(1, 100);
  track->setValue(10);
  Button(page, "Button_Downloadx", QStringLiteral("Download first N"), 340, 35, 130, 26);
  Button(page, "Button_clearlog", QStringLiteral("Clear Data"), 340, 5, 110, 26);
  Button(page, "Button_QuickClear", QStringLiteral("Quick Clear "), 456, 5, 110, 26)->hide();

  Button(page, "TRK_Download", QStringLiteral("TRK_Download"), 8, 68, 108, 26);
  Button(page, "TRK_Upload", QStringLiteral("TRK_Upload"), 120, 68, 108, 26);
  Button(page, "TRK_Erase", QStringLiteral("TRK_Erase"), 232, 68, 108, 26);
  Button(page, "Button_TRK_TO_RMC", QStringLiteral("Button_TRK_TO_RMC"), 344, 68, 150, 26);

  // Positions inside count from the group's corner: Edit_Filename at (10, 24) lies at (18, 124) of
  // the page. ApplyPagesEnabled finds the group as a child of the page and descends into it.
  auto* files = Named(new QGroupBox(QStringLiteral("File Selection"), page), "GroupBox1", 8, 100,
                      440, 58);
  Edit(files, "Edit_Filename", QStringLiteral(" "), 10, 24, 340, 24);
  Button(files, "Button_Browse", QStringLiteral("Browse"), 356, 23, 80, 26);
  auto* convert = Button(page, "BitBtn_offline_convert", QStringLiteral("Convert"), 460, 106, 110, 28);
  convert->setToolTip(QStringLiteral("convert SBP to GPX,KML,NMEA,PLT"));
  Check(page, "CheckBox_Google_Earth_View", QStringLiteral("Google Earth View"), 450, 138, false, 0, 138);
  Check(page, "CheckBox_splite_track", QStringLiteral("Splite Track"), 460, 158, false, 0, 110)->hide();
  Check(page, "CheckBox_native_writer", QStringLiteral("Native GPX/KML"), 450, 158, false, 0, 138)
      ->setToolTip(QStringLiteral("write GPX and KML here, with heart rate, speed, course and climb rate, "
                                  "even where GPSBabel is installed"));
  Label(page, "Label_convert_statistic", QString(), 8, 164, 440);
  Named(new GaugeWidget(page, Qt::white, QColor(0, 0, 128)), "CGauge_uart", 8, 184, 566, 18);
  Button(page, "Button_PK_size", QStringLiteral("Button_PK_size"), 340, 240, 110, 26)->hide();
  Edit(page, "Edit_pk_size", QStringLiteral("8"), 456, 241, 40)->hide();

  // Service controls without a handler.
  Button(page, "Button_querylogstatus", QStringLiteral("Query Status"), 8, 210, 100, 26);
  Button(page, "Button_ChangeBaudRate", QStringLiteral("Change Baud Rate"), 112, 210, 120, 26);
  Named(new RadioGroup(page, QStringLiteral("Format"),
                       {QStringLiteral("0 :Binary(SBPX)"), QStringLiteral("1 :NMEA(GPRMC)"),
                        QStringLiteral("2: COM speed Test"), QStringLiteral("3:SDL Speed Test")},
                       2),
        "RadioGroup_logformat", 236, 204, 348, 64);
  Button(page, "Button_", QStringLiteral("Clear Data"), 500, 68, 84, 26);
}

void BuildBrowsePage(QWidget* page) {
  auto* grid = Named(new QTableView(page), "StringGrid1", 4, 4, 577, 222);
  grid->setToolTip(QStringLiteral("Double click to view point on map!"));
  grid->setProperty("Tag", kPointGridTag);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Together with selecting whole rows this leaves at most one point selected, so a double click
  // has a single row to act on.
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->setDefaultSectionSize(20);
  // Rows keep the default 20 pixels: the user cannot drag them, and the view need not measure
  // their contents.
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Column 0 of the grid holds the row numbers.
  grid->verticalHeader()->hide();
  // Tab moves on to the next control instead of to the next cell.
  grid->setTabKeyNavigation(false);
  auto* path = Edit(page, "Edit_StringGrid", QString(), 4, 232, 470, 24);
  path->setEnabled(false);
  auto* mapView = Button(page, "BitBtn_MapView", QStringLiteral("Convert"), 480, 231, 100, 26);
  mapView->setToolTip(QStringLiteral("convert SBP to KML,PLT,NMEA"));
  // Out of sight from the start, and ApplyPagesEnabled also keeps it disabled in either direction.
  mapView->hide();
}

void BuildTestPage(QWidget* page) {
  // ForEachTestItem takes each named check box directly inside this group for a test item and
  // turns its Tag into a bit. A check box for another purpose would therefore be coloured and
  // counted in the mask too, unless it is placed elsewhere or marked as an addition.
  auto* group = Named(new QGroupBox(QStringLiteral("Auto Test "), page), kTestItemGroup, 4, 2,
                      577, 264);
  // Board tests in the left column, visual inspection in the right one.
  int left = 38;
  int right = 38;
  // The two tables are read with the same index, so a new test item needs its box name at the same
  // position; the check catches a missing name, not a swapped one.
  static_assert(kTestItemBoxes.size() == kTestItems.size());
  for (size_t i = 0; i < kTestItems.size(); ++i) {
    const TestItem& item = kTestItems[i];
    const bool board = item.tag < 10;
    const int x = board ? 10 : 170;
    // A reference, so that each column counts its own rows. Items with tags 3, 12 and 4 land at
    // (10, 38), (170, 38) and (10, 58).
    int& y = board ? left : right;
    auto* box = Check(group, kTestItemBoxes[i], QString::fromLatin1(item.caption), x, y,
                      item.tickedAtStart, item.tag, 150);
    // Advances before the item is known to be shown, so a hidden item keeps its row free and can
    // appear later without moving the others.
    y += 20;
    box->setAutoFillBackground(true);
    // Hiding does not untick: an item ticked at the start still counts in the masks, which look at
    // the tick alone.
    if (!item.shownAtStart) {
      box->setEnabled(false);
      box->hide();
    }
  }

  // The four verdict lamps at one place.
  const QColor lamps[] = {QColor(128, 128, 128), QColor(0, 176, 0), QColor(224, 0, 0),
                          QColor(240, 200, 0)};
  // Name and colour are paired by index, so kVerdictImages may not hold more names than there are
  // lamp colours. The lamps share one place, and ShowTestPicture sees to it that at most one is
  // visible.
  for (size_t i = 0; i < kVerdictImages.size(); ++i) {
    auto* lamp = Named(new VerdictPicture(group, lamps[i]), kVerdictImages[i], 320, 26, 52, 52);
    // Only the gray lamp shows before the first run.
    if (i != 0) lamp->hide();
  }
  Label(group, "Label1", QString::fromUtf8("單板檢測項目"), 10, 18, 140);
  Label(group, "Label5", QString::fromUtf8("目視檢測項目"), 170, 18, 140);
  Label(group, "Label2_ver", QStringLiteral("version"), 310, 88, 120);
  Edit(group, "Edit_batt", QString(), 310, 110, 80);
  Edit(group, "Edit_BPM", QStringLiteral("0"), 396, 110, 40)->hide();
  Button(group, "BitBtn_Test", QStringLiteral("Start "), 310, 148, 100, 30);

  // Service buttons, shown by a double click on the device picture.
  const char* service[][2] = {{"Button_VCON_ON", "Enable NMEA"},
                              {"Button_GPSVCOM_OFF", "Disable NMEA"},
                              {"Button_GPSPWRON", "GPS PWR ON"},
                              {"Button_GPSPWROFF", "GPS PWR OFF"},
                              {"Button_GPS_ColdStart", "GPS  Cold Start Test"},
                              {"Button_Reboot", "Reboot"}};
  // Six buttons in steps of 30 run from 20 to 170, and the last ends at 196, inside the group's
  // height of 264.
  int y = 20;
  for (const auto& s : service) {
    Button(group, s[0], QString::fromLatin1(s[1]), 440, y, 130, 26)->hide();
    y += 30;
  }
}

}  // namespace

QStringList BaudRateItems() {
  QStringList items;
  // Item i stands for entry i of BaudRateTable, so a selected index can be used for the table
  // directly; 9600 reads "9600 bps". Sorting or filtering the items here would break that match.
  for (uint32_t rate : BaudRateTable) items << QStringLiteral("%1 bps").arg(rate);
  return items;
}

// Meant to run once on an empty form: a second run would add another set of widgets with the same
// names, and a search by name would no longer be certain which one it finds.
void BuildControlTree(QWidget& form) {
  form.setObjectName(QStringLiteral("Form1"));
  form.setWindowTitle(QString::fromLatin1(kFormCaption));

  // Several children lie outside this size, such as GroupBox_Port at x 723; a parent clips its
  // children, so they can be seen only when the panel is made larger.
  auto* panel1 = Named(new Panel(&form), "Panel1", 0, 0, 501, 445);
  panel1->setFrameStyle(QFrame::NoFrame);
  QPalette face = panel1->palette();
  face.setColor(QPalette::Window, kButtonFace);
  panel1->setPalette(face);

  // Created in tab order: the visible panel first, then the Connection group,
  // the pages, the console and the memos.
  BuildFirmwarePanel(panel1);
  BuildConnectionGroup(panel1);

  Named(new DevicePicture(panel1), "Image2", 16, 13, 167, 150);
  auto* pages = Named(new PageControl(panel1), "PageControl", 20, 192, 593, 299);
  // Page is evaluated first, so the tab exists before the builder fills it. The four calls give
  // the indices 0 Settings, 1 Log Data, 2 Browse and 3 Test.
  BuildSettingsPage(Page(pages, "TabSheet_login", QStringLiteral("Settings"), kSettingsPageTag));
  pages->setTabToolTip(0, QStringLiteral("start addr"));
  BuildLogDataPage(Page(pages, "TabSheet_logdata", QStringLiteral("Log Data"), kLogDataPageTag));
  BuildBrowsePage(Page(pages, "TabSheet_Browse", QStringLiteral("Browse"), kBrowsePageTag));
  BuildTestPage(Page(pages, "TabBIT", QStringLiteral("Test"), kTestPageTag));
  // Only the start state: the first call of ApplyPagesEnabled enables the page control itself
  // whichever way it switches the pages.
  pages->setEnabled(false);

  auto* panel2 = Named(new Panel(panel1, QStringLiteral("Panel2")), "Panel2", 624, 200, 617, 217);
  // No length limit on the edit: cutting a long line would send another
  // command than the one typed; TX refuses a line that is too long instead.
  Edit(panel2, "Edit_Hex_cmd", QStringLiteral(" "), 8, 186, 520, 24);
  Button(panel2, "TX", QStringLiteral("TX"), 536, 185, 72, 26);
  auto* bin = Named(new Memo(panel2), "MemoBin", 8, 8, 600, 170);
  bin->setFont(QFont(QStringLiteral("Monospace")));
  bin->document()->setUndoRedoEnabled(false);
  // The receive dump keeps its last lines only: a full log download dumps
  // half a million of them.
  bin->setMaximumBlockCount(kMemoBinMaxLines);

  auto* memo1 = Named(new Memo(panel1), "Memo1", 624, 32, 593, 153);
  memo1->setPlainText(QStringLiteral("Memo1"));
  auto* memoMp = Named(new Memo(panel1), "Memo_MP", 13, 560, 592, 98);
  memoMp->setReadOnly(true);
  // The user cannot type here, so an undo history would serve nobody and would only grow with the
  // text added.
  memoMp->document()->setUndoRedoEnabled(false);

  // Sits on the panel's bottom edge: 445 less its own height of 22 puts it at 423.
  auto* status = Named(new QStatusBar(panel1), "StatusBar1", 0, 445 - 22, 501, 22);
  status->setSizeGripEnabled(false);

  // Only created here, with a period of one second; it does not tick until something starts it.
  auto* timer = new QTimer(&form);
  timer->setObjectName(QStringLiteral("Timer1"));
  timer->setInterval(1000);

  // Stacking order, bottom to top.
  for (const char* name : {"Image2", "PageControl", "StatusBar1", "Memo_MP", "Memo1", "Panel2",
                           "Panel_fwu", "GroupBox_Port"}) {
    // Each raise puts its widget on top, so the last name ends uppermost: Panel_fwu covers Image2
    // and most of PageControl while it is visible. The result of findChild is used at once, so
    // each name in the list must belong to a direct child of panel1, and renaming one means
    // changing it here too. Raising leaves the tab order alone.
    panel1->findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly)->raise();
  }
}

}  // namespace kelvo::app
