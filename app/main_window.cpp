#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>

#include "app/app_identity.h"
#include "app/connection_view.h"
#include "app/control_state.h"
#include "app/form_finish.h"
#include "app/form_widgets.h"
#include "app/settings.h"
#include "feedback/operation_guard.h"
#include "protocol/service_console.h"
#include "ui_main_window.h"

namespace kelvo::app {
namespace {

constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

}  // namespace

TForm1::TForm1() : TForm1(Options{}) {}

TForm1::TForm1(Options options) : QWidget(nullptr, kWindowFlags), options_(std::move(options)) {
  ui_ = std::make_unique<Ui::TForm1>();
  ui_->setupUi(this);
  FinishForm(*ui_);
  setFixedSize(501, 445);
  feedback_ = new WindowFeedback(*this, *ui_);
  feedback_->SetDialogs(options_.dialogs);
  session_ = std::make_unique<Session>(
      Platform{*feedback_, options_.clock ? *options_.clock : *clock_, pump_,
               options_.serial ? *options_.serial : *serial_, *programs_,
               options_.opener ? *options_.opener : static_cast<DesktopOpener&>(opener_),
               options_.serial ? nullptr : portWatch_.get()});
  console_ = std::make_unique<ConsoleRoutines>(*ui_, *feedback_, session_->channel);
  // A selected port stays selected while an operation or a connection uses it.
  ports_ = std::make_unique<PortList>(
      *feedback_, options_.ports, [this] { return SelectedPortNumber(); }, [this] { return Busy() || shownUp_; });
  worker_ = std::make_unique<DeviceWorker>(*feedback_);
  timer1_.setObjectName(QStringLiteral("Timer1"));
  timer1_.setInterval(1000);
  BindEvents();
  BindDisplays();
  SetUpWindowAdditions();
  FormCreate();
  timer1_.start();
}

TForm1::~TForm1() {
  timer1_.stop();
  // An operation still running ends at its next wait; a question it waits
  // for is answered No.
  session_->channel.abortRequested = true;
  feedback_->closing = true;
  feedback_->Shutdown();
  worker_->Stop();
  SerialChannel& channel = session_->channel;
  if (channel.openPort != nullptr) {
    channel.CloseSerialPort(channel.openPort);
    channel.openPort = nullptr;
  }
  feedback_->SetBusy(false);
  // The widgets outlive the session (they go with the QWidget base), and the
  // grid's model reads the session's points: the view lets go of it now, so
  // that hiding the window on its way out asks the model nothing.
  session_->pointGrid.SetObserver(nullptr);
  ui_->StringGrid1->setModel(nullptr);
  hide();
}

int TForm1::SelectedPortNumber() const { return PortNumberOfText(S(ui_->ComboBox_COM->currentText())); }

PortSelection TForm1::SelectedPort() const {
  const int index = ui_->ComboBox_COM_Baud->currentIndex();
  const bool known = index >= 0 && index < static_cast<int>(BaudRateTable.size());
  return {static_cast<uint8_t>(SelectedPortNumber()), known ? static_cast<uint8_t>(index) : kDefaultBaudIndex};
}

void TForm1::NotePortChoice() {
  const PortSelection choice = SelectedPort();
  portChoice_ = static_cast<uint32_t>(choice.port) << 8 | choice.baudIndex;
}

uint8_t TForm1::LastConnectedPort() const { return session_->connection.lastConnectedPort; }
uint8_t TForm1::LastConnectedBaudIndex() const { return session_->connection.lastConnectedBaudIndex; }

// ------------------------------------------------------------ operations

std::vector<QWidget*> TForm1::OperationControls() const {
  const Ui::TForm1& u = *ui_;
  return {u.BitBtn_connect,     u.Button_update_sno_bin, u.Button_update_username_bin, u.Button_Reboot,
          u.Button_VCON_ON,     u.Button_GPSVCOM_OFF,    u.Button_GPSPWRON,            u.Button_GPSPWROFF,
          u.Button_GPS_ColdStart, u.Button_debug,        u.BitBtn_Test,                u.Button_downloadlog,
          u.Button_Downloadx,   u.Button_PK_size,        u.Button_clearlog,            u.Button_QuickClear,
          u.TRK_Download,       u.TRK_Upload,            u.TRK_Erase,                  u.BitBtn_MapView,
          u.BitBtn_offline_convert, u.Button_TRK_TO_RMC, u.Button_Ymodem_TX,           u.TX};
}

bool TForm1::BeginOperation(const std::string& name) {
  if (endWhenIdle_ != End::None) return false;
  if (Busy()) {
    ShowStatus(BusyText(Running()));
    return false;
  }
  // Disabling the focused button hands the focus on to the next control;
  // it comes back once the operation has ended, unless the user has moved
  // it meanwhile. A second Space then presses the same button again.
  focusBefore_ = QApplication::focusWidget();
  focusHandedTo_ = nullptr;
  focusHanded_ = false;
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (!focusHanded_ && old != nullptr && old == focusBefore_) {
      focusHanded_ = true;
      focusHandedTo_ = now;
    }
  });
  for (QWidget* control : OperationControls()) Hold(*control);
  // The holds pass the focus on from one held control to the next: it was
  // handed to where the last of them left it.
  disconnect(focusWatch_);
  if (focusHanded_) focusHandedTo_ = QApplication::focusWidget();
  running_->setText(Q(name) + QStringLiteral(" is running\u2026"));
  feedback_->SetBusy(true);
  cancelRequested_ = false;
  NotePortChoice();
  // The worker runs the operation; its waits end when the stop flag is set.
  session_->channel.abortRequested = false;
  UpdateCancelButton();
  return true;
}

void TForm1::OperationEnded() {
  for (QWidget* control : OperationControls()) Release(*control);
  disconnect(focusWatch_);
  if (focusHanded_ && focusBefore_ != nullptr && focusBefore_->isEnabled() && focusBefore_->isVisible() &&
      QApplication::focusWidget() == focusHandedTo_) {
    focusBefore_->setFocus(Qt::OtherFocusReason);
  }
  running_->clear();
  feedback_->SetBusy(false);
  // A Cancel has done its work once the operation has ended.
  if (cancelRequested_ && endWhenIdle_ == End::None) {
    cancelRequested_ = false;
    session_->channel.abortRequested = false;
    ShowStatus("Cancelled.");
  }
  UpdateCancelButton();
  if (Busy()) return;  // the end went on with a step of its own
  const End end = endWhenIdle_;
  endWhenIdle_ = End::None;
  if (end == End::Exit) {
    Exit();
  } else if (end == End::Close) {
    close();
  }
}

void TForm1::WaitForIdle() {
  // The worker's end is an event of this thread: waiting for events wakes for it.
  while (Busy()) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  QApplication::processEvents();
}

// ---------------------------------------------------------------- start-up

void TForm1::FormCreate() {
  if (!ports_->RegisterDeviceChangeNotification(*this)) {
    feedback_->MemoLine("RegisterDeviceNotification failed");
    feedback_->MemoLine("DoRegisterDeviceInterface failed\n");
  }
  ports_->RefreshPortList(*ui_->ComboBox_COM);
  LoadSettings();
  feedback_->SetCaption(std::string(kCaptionPrefix) + kVersionText);
  ui_->PageControl->setCurrentIndex(0);
  ui_->ComboBox_COM_Baud->setCurrentIndex(kDefaultBaudIndex);
  SetVisible(*ui_->Memo_MP, false);
  SetColor(*ui_->MaskEdit_sno, colors::GrayText);
  SetEnabled(*ui_->BitBtn_connect, true);
  ShowTestPicture(*ui_, VerdictIdle);
  SetVisible(*ui_->TabBIT, false);
  SetEnabled(*ui_->TabBIT, false);
  SetVisible(*ui_->TrackBar_Download, true);
  SetVisible(*ui_->Button_Downloadx, true);
  // The receive gauge moves only while a transfer runs.
  feedback_->receiveBar.SetCounting(false);
  NotePortChoice();
}

void TForm1::FormShow() { session_->connection.SetPagesEnabled(false); }

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events can come again, for instance after the window was hidden. Running FormShow() then
  // would disable the pages in the middle of a connection.
  if (shown_) return;
  shown_ = true;
  // Moves the frame by the distance between the two centres: with the screen's at (960, 520), the
  // frame's at (300, 250) and pos() at (50, 20), the new position is (710, 290).
  if (QScreen* s = screen()) move(s->availableGeometry().center() - frameGeometry().center() + pos());
  FormShow();
}

void TForm1::LoadSettings() {
  auto store = options_.settings ? options_.settings() : OpenSettingsStore();
  app::LoadSettings(*ui_, *store);
}

void TForm1::SaveSettings() {
  auto store = options_.settings ? options_.settings() : OpenSettingsStore();
  // Stores the port and baud rate of the last connection, not what the combo boxes show now.
  app::SaveSettings(*store, LastConnectedPort(), LastConnectedBaudIndex());
}

// ----------------------------------------------------------------- ending

void TForm1::BitBtn_ExitClick() {
  if (Busy()) {
    // Pressed while an operation runs: it ends at its next wait, then Exit runs.
    if (!StopAllowed()) return;
    RequestEnd(End::Exit);
    return;
  }
  Exit();
}

bool TForm1::EndConnectionFirst(std::function<void()> then) {
  // Once: a connection that could not be ended does not hold the window.
  if (session_->channel.openPort == nullptr || connectionEndTried_) return false;
  connectionEndTried_ = true;
  if (session_->connection.connected == 1) {
    ConnectClick(std::move(then));
    return true;
  }
  // A port open without a connection (nothing to tell the device) is closed.
  Operate<OperationResult>(
      "Close port",
      [this] {
        SerialChannel& channel = session_->channel;
        channel.CloseSerialPort(channel.openPort);
        channel.openPort = nullptr;
        return MakeResult(Outcome::Done);
      },
      [then](const OperationResult&) { then(); });
  return true;
}

void TForm1::Exit() {
  SetEnabled(*ui_->BitBtn_Exit, false);
  if (EndConnectionFirst([this] { Exit(); })) return;
  SaveSettings();
  closeAllowed_ = true;
  timer1_.stop();
  close();
  QCoreApplication::quit();
  SetEnabled(*ui_->BitBtn_Exit, true);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (closeAllowed_) {
    event->accept();
    return;
  }
  if (Busy()) {
    if (StopAllowed()) RequestEnd(endWhenIdle_ == End::Exit ? End::Exit : End::Close);
    event->ignore();
    return;
  }
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  closeAllowed_ = true;
  timer1_.stop();
  event->accept();
}

bool TForm1::FormCloseQuery() {
  // A connection is ended first (on the worker); the window closes when that is done.
  return !EndConnectionFirst([this] { close(); });
}

bool TForm1::StopAllowed() {
  // Asked once: an end already under way is not asked about again.
  if (endWhenIdle_ != End::None) return true;
  const std::string& running = Running();
  if (running == "Update") return feedback_->AskNow("The device is being updated. Stop and close?");
  // A download stopped half-way leaves less than the device holds: ask too.
  if (running == "Download Data" || running == "Download first N")
    return feedback_->AskNow("The device's log is being downloaded. Stop and close?");
  if (running == "TRK_Download")
    return feedback_->AskNow("The track memory is being downloaded. Stop and close?");
  return true;
}

void TForm1::RequestEnd(End what) {
  if (endWhenIdle_ == End::None || what == End::Exit) endWhenIdle_ = what;
  session_->channel.abortRequested = true;
  feedback_->closing = true;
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
    auto within = [focus](QWidget* control) {
      return control != nullptr && focus != nullptr && (focus == control || control->isAncestorOf(focus));
    };
    if (within(ui_->Edit_Hex_cmd)) {
      TXClick();
    } else if (within(ui_->StringGrid1)) {
      StringGrid1DblClick();
    } else if (within(ui_->GroupBox_Port)) {
      if (ui_->BitBtn_connect->isEnabled()) ui_->BitBtn_connect->click();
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
  SetColor(*this, ColorOf(*this) == colors::Green ? colors::ButtonFace : colors::Green);
}

void TForm1::mouseDoubleClickEvent(QMouseEvent*) { FormDblClick(); }

void TForm1::FormDblClick() {
  compactHeight = !compactHeight;
  QWidget* memo1 = ui_->Memo1;
  const int outer = compactHeight ? memo1->y() + memo1->height() : memo1->y() + 10;
  const int frame = frameGeometry().height() - height();
  setFixedHeight(std::max(0, outer - frame));
}

void TForm1::Image2DblClick() {
  serviceControlsShown = !serviceControlsShown;
  for (QWidget* control : std::initializer_list<QWidget*>{ui_->CheckBox_TTFF, ui_->Button_VCON_ON,
                                                          ui_->Button_GPSVCOM_OFF, ui_->Button_GPSPWROFF,
                                                          ui_->Button_GPSPWRON, ui_->Button_GPS_ColdStart,
                                                          ui_->Button_Reboot})
    SetVisible(*control, serviceControlsShown);
}

void TForm1::PageControlDrawTab(QPainter& painter, int index, const QRect& rect) {
  const QString caption = ui_->PageControl->tabText(index);
  const QFontMetrics metrics = painter.fontMetrics();
  const int width = metrics.horizontalAdvance(caption);
  const int height = metrics.height();
  painter.setPen(shownPages_ || index == 2 ? QColor(Qt::black) : QColor(128, 128, 128));
  const QRect text(rect.left() + (rect.width() - width) / 2, rect.top() + (rect.height() - height) / 2,
                   width, height);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
}

// -------------------------------------------------------------- port list

void TForm1::Timer1Timer() { ports_->Timer1Timer(*ui_->ComboBox_COM); }
void TForm1::ComboBox_COMDropDown() { ports_->ComboBox_COMDropDown(*ui_->ComboBox_COM); }

// -------------------------------------------------------- service console

void TForm1::TXClick() {
  const std::string text = S(ui_->Edit_Hex_cmd->text());
  Operate<ConsoleResult>("TX", [this, text] { return kelvo::TXClick(session_->link, text); });
}

void TForm1::MemoBinDblClick() { console_->MemoBinDblClick(); }
void TForm1::Button1Click() { console_->Button1Click(); }

}  // namespace kelvo::app
