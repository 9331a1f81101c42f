#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTableView>

#include <exception>
#include <optional>

#include "app/app_identity.h"
#include "app/connection_view.h"
#include "app/control_tree.h"
#include "app/form_widgets.h"
#include "app/settings.h"
#include "device/test_items.h"
#include "feedback/operation_guard.h"
#include "protocol/service_console.h"
#include "ui_main_window.h"

namespace kelvo::app {
namespace {

constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
constexpr uint32_t kGrayText = 0x6D6D6D;
constexpr uint32_t kButtonFace = 0xFF00000F;  // the system's button-face colour

}  // namespace

TForm1::TForm1() : TForm1(Options{}) {}

TForm1::TForm1(Options options)
    : QWidget(nullptr, kWindowFlags),
      form_(*this),
      options_(std::move(options)),
      session_(std::make_unique<Session>(
          Platform{form_, options_.clock ? *options_.clock : *clock_, pump_,
                   options_.serial ? *options_.serial : *serial_, *programs_,
                   options_.opener ? *options_.opener : static_cast<DesktopOpener&>(opener_)})),
      console_(form_, session_->channel) {
  ui_ = std::make_unique<Ui::TForm1>();
  ui_->setupUi(this);
  FinishForm(*ui_);
  setFixedSize(501, 445);
  form_.SetDialogs(options_.dialogs);
  pump_.beforeDispatch = [this] { form_.FlushMemoBin(); };
  ports_ = std::make_unique<PortList>(
      form_, options_.ports, [this] { return SelectedPortNumber(); },
      [this] { return handlerDepth_ > 0 || (session_ && session_->connection.connected == 1); });
  timer1_.setObjectName(QStringLiteral("Timer1"));
  timer1_.setInterval(1000);
  endRetry_.setInterval(20);
  connect(&endRetry_, &QTimer::timeout, this, &TForm1::FinishPendingEnd);
  BindEvents();
  SetUpWindowAdditions();
  FormCreate();
  timer1_.start();
}

TForm1::~TForm1() {
  timer1_.stop();
  SerialChannel& channel = session_->channel;
  if (channel.openPort != nullptr) {
    channel.CloseSerialPort(channel.openPort);
    channel.openPort = nullptr;
  }
  form_.SetCursor(CursorShape::Arrow);
  // The widgets outlive the session (they go with the QWidget base), and the
  // grid's model reads the session's points: the view lets go of it now, so
  // that hiding the window on its way out asks the model nothing.
  if (auto* grid = form_.As<QTableView>("StringGrid1")) {
    session_->pointGrid.SetObserver(nullptr);
    grid->setModel(nullptr);
  }
  hide();
}

QComboBox& TForm1::comboCom() const { return *form_.As<QComboBox>("ComboBox_COM"); }

int TForm1::SelectedPortNumber() const { return PortNumberOfText(form_.Text("ComboBox_COM")); }

PortSelection TForm1::SelectedPort() const {
  const int index = form_.ItemIndex("ComboBox_COM_Baud");
  const bool known = index >= 0 && index < static_cast<int>(BaudRateTable.size());
  return {static_cast<uint8_t>(SelectedPortNumber()),
          known ? static_cast<uint8_t>(index) : kDefaultBaudIndex};
}

uint8_t TForm1::LastConnectedPort() const { return session_->connection.lastConnectedPort; }
uint8_t TForm1::LastConnectedBaudIndex() const {
  return session_->connection.lastConnectedBaudIndex;
}
bool TForm1::PagesEnabled() const { return session_->connection.pagesEnabled; }

void TForm1::Run(const char* name, bool deviceOperation, const std::function<void()>& body) {
  if (closePending_ != Pending::None) return;
  if (running_.count(name) != 0) {
    form_.SetStatusText(BusyText(name));
    return;
  }
  std::optional<OperationScope> scope;
  if (deviceOperation) {
    scope.emplace(session_->operations, form_, name);
    if (!scope->Granted()) return;
  }
  running_.insert(name);
  ++handlerDepth_;
  // Every wait inside the handler services the window by wall time.
  session_->channel.BeginServicing();
  UpdateCancelButton();
  try {
    body();
  } catch (const std::exception& e) {
    form_.SetCursor(CursorShape::Arrow);
    form_.MessageBox(e.what());
  }
  session_->channel.EndServicing();
  --handlerDepth_;
  running_.erase(name);
  // A Cancel has done its work once the outermost handler has ended.
  if (handlerDepth_ == 0 && cancelRequested_ && closePending_ == Pending::None) {
    cancelRequested_ = false;
    session_->channel.abortRequested = false;
    form_.SetStatusText("Cancelled.");
  }
  UpdateCancelButton();
}

// ---------------------------------------------------------------- start-up

void TForm1::FormCreate() {
  if (!ports_->RegisterDeviceChangeNotification(*this)) {
    form_.MemoLine("RegisterDeviceNotification failed");
    form_.MemoLine("DoRegisterDeviceInterface failed\n");
  }
  ports_->RefreshPortList(comboCom());
  LoadSettings();
  form_.SetCaption(std::string(kCaptionPrefix) + kVersionText);
  form_.SetItemIndex("PageControl", 0);
  form_.SetItemIndex("ComboBox_COM_Baud", kDefaultBaudIndex);
  form_.SetVisible("Memo_MP", false);
  form_.SetColor("MaskEdit_sno", kGrayText);
  form_.SetEnabled("BitBtn_connect", true);
  ShowTestPicture(form_, VerdictIdle);
  form_.SetVisible("TabBIT", false);
  form_.SetEnabled("TabBIT", false);
  form_.SetVisible("TrackBar_Download", true);
  form_.SetVisible("Button_Downloadx", true);
  // The receive gauge moves only while a transfer runs.
  form_.receiveGauge.SetTag(1);
}

void TForm1::FormShow() { session_->connection.SetPagesEnabled(false); }

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  if (QScreen* s = screen()) move(s->availableGeometry().center() - frameGeometry().center() + pos());
  FormShow();
}

void TForm1::LoadSettings() {
  auto store = options_.settings ? options_.settings() : OpenSettingsStore();
  app::LoadSettings(form_, *store);
}

void TForm1::SaveSettings() {
  auto store = options_.settings ? options_.settings() : OpenSettingsStore();
  app::SaveSettings(*store, LastConnectedPort(), LastConnectedBaudIndex());
}

// ----------------------------------------------------------------- ending

void TForm1::BitBtn_ExitClick() {
  if (handlerDepth_ > 0) {
    // Pressed inside another operation's wait: that operation ends at its
    // next wait, then Exit runs.
    if (!StopAllowed()) return;
    RequestEnd(Pending::Exit);
    return;
  }
  Run("Exit", false, [this] { Exit(); });
}

void TForm1::Exit() {
  form_.SetEnabled("BitBtn_Exit", false);
  if (session_->channel.openPort != nullptr) ConnectClickBody();
  SaveSettings();
  closeAllowed_ = true;
  timer1_.stop();
  close();
  QCoreApplication::quit();
  form_.SetEnabled("BitBtn_Exit", true);
}

bool TForm1::FormCloseQuery() {
  if (session_->channel.openPort != nullptr) ConnectClickBody();
  return true;
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (closeAllowed_) {
    event->accept();
    return;
  }
  if (handlerDepth_ > 0) {
    if (StopAllowed()) RequestEnd(closePending_ == Pending::Exit ? Pending::Exit : Pending::Close);
    event->ignore();
    return;
  }
  ++handlerDepth_;
  FormCloseQuery();
  --handlerDepth_;
  closeAllowed_ = true;
  timer1_.stop();
  event->accept();
}

bool TForm1::StopAllowed() {
  // Asked once: an end already under way is not asked about again.
  if (closePending_ != Pending::None) return true;
  const std::string& running = session_->operations.Current();
  if (running == FirmwareUpdater::kOperationName)
    return form_.AskYesNo("The device is being updated. Stop and close?");
  // A download stopped half-way leaves less than the device holds: ask too.
  if (running == "Download Data" || running == "Download first N")
    return form_.AskYesNo("The device's log is being downloaded. Stop and close?");
  if (running == "TRK_Download") return form_.AskYesNo("The track memory is being downloaded. Stop and close?");
  return true;
}

void TForm1::RequestEnd(Pending what) {
  if (closePending_ == Pending::None || what == Pending::Exit) closePending_ = what;
  session_->channel.abortRequested = true;
  form_.closing = true;
  endRetry_.start();
}

void TForm1::FinishPendingEnd() {
  if (handlerDepth_ > 0) return;
  endRetry_.stop();
  const Pending what = closePending_;
  closePending_ = Pending::None;
  if (what == Pending::Exit) {
    Run("Exit", false, [this] { Exit(); });
  } else if (what == Pending::Close) {
    close();
  }
}

// ------------------------------------------------------------ window events

void TForm1::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Enter that the focused control passed on does what that control
    // means: the console line sends, the grid opens the point's map link.
    // It connects or disconnects only from the Connection group (Alt+C
    // does so from anywhere); elsewhere, the firmware file field among
    // them, it does nothing.
    QWidget* focus = QApplication::focusWidget();
    auto within = [this, focus](const char* name) {
      QWidget* control = form_.Control(name);
      return control != nullptr && focus != nullptr && (focus == control || control->isAncestorOf(focus));
    };
    if (within("Edit_Hex_cmd")) {
      TXClick();
    } else if (within("StringGrid1")) {
      StringGrid1DblClick();
    } else if (within("GroupBox_Port")) {
      auto* connectButton = form_.As<QPushButton>("BitBtn_connect");
      if (connectButton != nullptr && connectButton->isEnabled()) connectButton->click();
    }
    event->accept();
    return;
  }
  if (key == Qt::Key_F1) {
    // Only while the window itself, not one of its controls, has the focus.
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus == this) {
      FormKeyDown(112);
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void TForm1::FormKeyDown(int key) {
  if (key != 112) return;
  form_.SetColor("Form1", form_.Color("Form1") == colors::Green ? kButtonFace : colors::Green);
}

void TForm1::mouseDoubleClickEvent(QMouseEvent*) { FormDblClick(); }

void TForm1::FormDblClick() {
  compactHeight = !compactHeight;
  QWidget* memo1 = form_.Control("Memo1");
  const int outer = compactHeight ? memo1->y() + memo1->height() : memo1->y() + 10;
  const int frame = frameGeometry().height() - height();
  setFixedHeight(std::max(0, outer - frame));
}

void TForm1::Image2DblClick() {
  serviceControlsShown = !serviceControlsShown;
  for (const char* name : {"CheckBox_TTFF", "Button_VCON_ON", "Button_GPSVCOM_OFF", "Button_GPSPWROFF",
                           "Button_GPSPWRON", "Button_GPS_ColdStart", "Button_Reboot"}) {
    form_.SetVisible(name, serviceControlsShown);
  }
}

void TForm1::PageControlDrawTab(QPainter& painter, int index, const QRect& rect) {
  auto* pages = form_.As<QTabWidget>("PageControl");
  const QString caption = pages->tabText(index);
  const QFontMetrics metrics = painter.fontMetrics();
  const int width = metrics.horizontalAdvance(caption);
  const int height = metrics.height();
  painter.setPen(PagesEnabled() || index == 2 ? QColor(Qt::black) : QColor(128, 128, 128));
  const QRect text(rect.left() + (rect.width() - width) / 2, rect.top() + (rect.height() - height) / 2,
                   width, height);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
}

// -------------------------------------------------------------- port list

void TForm1::Timer1Timer() { ports_->Timer1Timer(comboCom()); }
void TForm1::ComboBox_COMDropDown() { ports_->ComboBox_COMDropDown(comboCom()); }
void TForm1::Button_scan_portClick() { ports_->Button_scan_portClick(); }

// -------------------------------------------------------- service console

void TForm1::TXClick() {
  Run("TX", true, [this] { kelvo::TXClick(session_->link, form_.Text("Edit_Hex_cmd")); });
}

void TForm1::MemoBinDblClick() { console_.MemoBinDblClick(); }
void TForm1::Button1Click() { console_.Button1Click(); }
void TForm1::Memo1DblClick() { console_.Memo1DblClick(); }
void TForm1::Button_Debug_Dump_UARTClick() { console_.Button_Debug_Dump_UARTClick(); }

}  // namespace kelvo::app
