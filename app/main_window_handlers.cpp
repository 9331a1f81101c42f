// The handlers of the device, transfer, track-data and firmware controls,
// and the binding of every control's event to its handler.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QItemSelectionModel>
#include <QTableView>

#include <filesystem>
#include <optional>

#include "app/connection_view.h"
#include "app/device_picture.h"
#include "app/form_widgets.h"
#include "app/gauge_widget.h"
#include "app/main_window.h"
#include "app/point_grid_model.h"
#include "app/settings.h"
#include "trackdata/trk_rmc.h"

namespace kelvo::app {

void TForm1::BindEvents() {
  auto click = [this](const char* name, void (TForm1::*handler)()) {
    if (auto* b = form_.As<QAbstractButton>(name)) connect(b, &QAbstractButton::clicked, this, handler);
  };
  // Start-up, settings and ending.
  click("BitBtn_Exit", &TForm1::BitBtn_ExitClick);
  for (const char* picture : {"Image1", "Image2"}) {
    connect(form_.As<DevicePicture>(picture), &DevicePicture::doubleClicked, this,
            &TForm1::Image2DblClick);
  }
  form_.As<PageControl>("PageControl")->SetDrawTab(
      [this](QPainter& painter, int index, const QRect& rect) { PageControlDrawTab(painter, index, rect); });

  // Port list.
  connect(&timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);
  connect(form_.As<DropDownComboBox>("ComboBox_COM"), &DropDownComboBox::dropDown, this,
          &TForm1::ComboBox_COMDropDown);
  InstallListOnlyKeys(comboCom());

  // Service console.
  click("TX", &TForm1::TXClick);
  connect(form_.As<Memo>("MemoBin"), &Memo::doubleClicked, this, &TForm1::MemoBinDblClick);
  click("Button1", &TForm1::Button1Click);

  // Connection, settings and device commands.
  click("BitBtn_connect", &TForm1::BitBtn_connectClick);
  click("Button_update_sno_bin", &TForm1::Button_update_sno_binClick);
  click("Button_update_username_bin", &TForm1::Button_update_username_binClick);
  click("Button_Reboot", &TForm1::Button_RebootClick);
  click("Button_VCON_ON", &TForm1::Button_VCON_ONClick);
  click("Button_GPSVCOM_OFF", &TForm1::Button_GPSVCOM_OFFClick);
  click("Button_GPSPWRON", &TForm1::Button_GPSPWRONClick);
  click("Button_GPSPWROFF", &TForm1::Button_GPSPWROFFClick);
  click("Button_GPS_ColdStart", &TForm1::Button_GPS_ColdStartClick);
  click("Button_debug", &TForm1::Button_debugClick);
  // Self-test.
  BindSelfTestDisplay(form_, session_->selfTest.display);
  BindConnectionDisplay(form_, session_->connection.display);
  // However a connection ended, the status bar no longer says it is up.
  session_->connection.display.ended = [this, shown = session_->connection.display.ended] {
    shown();
    if (form_.Text("StatusBar1").rfind("Connected", 0) == 0) ShowStatus("Disconnected");
  };
  click("BitBtn_Test", &TForm1::BitBtn_TestClick);
  click("Button2", &TForm1::Button2Click);
  // Log memory.
  ShowDownloadSteps();
  click("Button_downloadlog", &TForm1::Button_downloadlogClick);
  click("Button_Downloadx", &TForm1::Button_DownloadxClick);
  click("Button_Browse", &TForm1::Button_BrowseClick);
  click("Button_PK_size", &TForm1::Button_PK_sizeClick);
  click("Button_clearlog", &TForm1::Button_clearlogClick);
  click("Button_QuickClear", &TForm1::Button_QuickClearClick);
  click("TRK_Download", &TForm1::TRK_DownloadClick);
  click("TRK_Upload", &TForm1::TRK_UploadClick);
  click("TRK_Erase", &TForm1::TRK_EraseClick);
  // Track data.
  auto* grid = form_.As<QTableView>("StringGrid1");
  auto* model = new PointGridModel(session_->pointGrid, grid);
  session_->pointGrid.SetObserver([model](const PointGridChange& change) { model->GridChanged(change); });
  grid->setModel(model);
  ApplyPointGridColumnWidths(*grid);
  // A cell is selected when it becomes the current one (mouse or keys) and
  // also when the current cell is clicked again: a row that had no
  // coordinates when it was first selected gives its link once it is filled.
  connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) StringGrid1SelectCell(current.column(), current.row() + 1);
          });
  connect(grid, &QTableView::pressed, this, [this](const QModelIndex& pressed) {
    if (pressed.isValid()) StringGrid1SelectCell(pressed.column(), pressed.row() + 1);
  });
  connect(grid, &QTableView::doubleClicked, this, [this] { StringGrid1DblClick(); });
  click("BitBtn_MapView", &TForm1::BitBtn_MapViewClick);
  click("BitBtn_offline_convert", &TForm1::BitBtn_offline_convertClick);
  click("Button_TRK_TO_RMC", &TForm1::Button_TRK_TO_RMCClick);
  // Who writes GPX and KML is remembered as soon as it is changed.
  connect(form_.As<QCheckBox>("CheckBox_native_writer"), &QCheckBox::toggled, this, [this](bool native) {
    auto store = options_.settings ? options_.settings() : OpenSettingsStore();
    SaveTrackWriterSetting(*store, native);
  });
  // Firmware.
  click("Button_fw_file", &TForm1::Button_fw_fileClick);
  click("Button_Ymodem_TX", &TForm1::Button_Ymodem_TXClick);
  // Edit_fw_file takes no drop itself: a file dropped on it or anywhere on
  // the firmware panel is taken by the panel (SetUpWindowAdditions).
  form_.As<QLineEdit>("Edit_fw_file")->setAcceptDrops(false);
}

// ------------------------------------------------------------- connection

void TForm1::WhileDisabled(const char* button, const std::function<void()>& body) {
  KeepingFocus(button, [&] {
    form_.SetEnabled(button, false);
    body();
    form_.SetEnabled(button, true);
  });
}

void TForm1::KeepingFocus(const char* button, const std::function<void()>& body) {
  // Disabling the focused button hands the focus on to the next control;
  // it comes back once the button is enabled again, unless the user has
  // moved it meanwhile. A second Space then presses the same button, never
  // the one beside it.
  const QPointer<QWidget> control = form_.Control(button);
  if (control == nullptr || !control->hasFocus()) {
    body();
    return;
  }
  bool handed = false;
  QPointer<QWidget> handedTo;
  struct Watch {
    QMetaObject::Connection connection;
    ~Watch() { QObject::disconnect(connection); }
  } watch{connect(qApp, &QApplication::focusChanged, this, [&](QWidget* old, QWidget* now) {
    if (!handed && old == control) {
      handed = true;
      handedTo = now;
    }
  })};
  body();
  if (handed && control != nullptr && control->isEnabled() && control->isVisible() &&
      QApplication::focusWidget() == handedTo) {
    control->setFocus(Qt::OtherFocusReason);
  }
}

// Each handler is an adapter: the core's click handler reads the controls,
// runs the typed operation (which takes Session::operations itself, so
// another operation in progress refuses it with the busy status text) and
// shows its outcome. Run keeps a handler from re-entering itself.

// The Connect button: connects with the chosen mode, port and rate, or
// disconnects when connected, with the button's own steps around it.
void TForm1::ConnectClickBody() {
  Connection& connection = session_->connection;
  const bool wasConnected = connection.connected == 1;
  // An empty selector (the list is empty, or the port gave way) names no
  // port: no port is touched, and the user is asked to choose one.
  if (!wasConnected && SelectedPortNumber() == 0) {
    form_.MessageBox(
        "No port is selected. Choose the Kelvo's port in the selector beside the device picture (plug the "
        "Kelvo in first when the list is empty), then connect again.");
    ShowStatus("Connect: not started (no port selected)");
    return;
  }
  const int boxesBefore = form_.BoxesShown();
  const OperationResult result =
      Guarded<OperationResult>(connection.operations(), form_, "Connect", [&]() -> OperationResult {
        const int op = form_.ItemIndex("RadioGroup_Op");
        const PortSelection choice = SelectedPort();
        const ConnectRequest request{choice.port, choice.baudIndex,
                                     static_cast<OperationMode>(op >= 0 && op <= 2 ? op : 0)};
        BeginConnectClick(form_, connection, request.mode);
        OperationResult r = connection.connected == 1
                                ? connection.DisconnectSteps()
                                : static_cast<OperationResult>(connection.ConnectSteps(request));
        SetConnectionControls(form_, connection);
        return r;
      });
  ReportSilentConnectFailure(wasConnected, boxesBefore);
  // What the click did, rather than the "Connecting device..." it began with.
  if (connection.connected == 1) {
    static const char* const kModes[] = {"Data Link", "Firmware Update", "Test"};
    const auto mode = static_cast<size_t>(connection.operationMode);
    ShowStatus("Connected: COM" + std::to_string(connection.lastConnectedPort) + ", " +
               (mode < 3 ? kModes[mode] : "Data Link"));
  } else if (wasConnected && result.ok()) {
    ShowStatus("Disconnected");
  } else {
    ShowOutcome("Connect", result);
  }
}

void TForm1::EndLostConnection() {
  Connection& connection = session_->connection;
  if (connection.connected != 1) return;
  Guarded<OperationResult>(connection.operations(), form_, "Disconnect", [&]() -> OperationResult {
    BeginConnectClick(form_, connection, connection.operationMode);
    OperationResult r = connection.DisconnectSteps();
    SetConnectionControls(form_, connection);
    return r;
  });
}

void TForm1::BitBtn_connectClick() {
  Run("Connect", false, [this] { ConnectClickBody(); });
}

// The identity fields keep what is written, without its blanks.
void TForm1::Button_update_sno_binClick() {
  Run("Update SNo", false, [this] {
    const std::string text = WithoutSpaces(form_.Text("MaskEdit_sno"));
    form_.SetText("MaskEdit_sno", text);
    ShowOutcome("Update SNo", session_->deviceSettings.WriteSerialNumberText(text));
  });
}
void TForm1::Button_update_username_binClick() {
  Run("Update Username", false, [this] {
    const std::string text = WithoutSpaces(form_.Text("Edit_username"));
    form_.SetText("Edit_username", text);
    ShowOutcome("Update Username", session_->deviceSettings.WriteUserName(text));
  });
}

// A control button is disabled while its command runs; an acknowledged
// reboot leaves the connection controls as a Disconnect click does.
void TForm1::ControlClick(const char* button, ControlAction action) {
  const bool wasConnected = session_->connection.connected == 1;
  form_.SetEnabled(button, false);
  const SettingResult result = session_->deviceSettings.RunControl(action);
  if (action == ControlAction::Reboot && result.ok()) {
    form_.SetEnabled(button, true);
    BeginConnectClick(form_, session_->connection, session_->connection.operationMode);
    SetConnectionControls(form_, session_->connection);
  }
  form_.SetEnabled(button, true);
  // A reboot or a cold start ends the connection: the end line says so.
  const bool ended = wasConnected && session_->connection.connected != 1;
  ShowStatus(form_.Text(button) + ": " + OutcomeText(result) + (ended ? "; disconnected" : ""));
}

void TForm1::Button_RebootClick() {
  Run("Reboot", false, [this] { ControlClick("Button_Reboot", ControlAction::Reboot); });
}
void TForm1::Button_VCON_ONClick() {
  Run("Enable NMEA", false, [this] { ControlClick("Button_VCON_ON", ControlAction::EnableNmea); });
}
void TForm1::Button_GPSVCOM_OFFClick() {
  Run("Disable NMEA", false, [this] { ControlClick("Button_GPSVCOM_OFF", ControlAction::DisableNmea); });
}
void TForm1::Button_GPSPWRONClick() {
  Run("GPS PWR ON", false, [this] { ControlClick("Button_GPSPWRON", ControlAction::GpsPowerOn); });
}
void TForm1::Button_GPSPWROFFClick() {
  Run("GPS PWR OFF", false, [this] { ControlClick("Button_GPSPWROFF", ControlAction::GpsPowerOff); });
}
void TForm1::Button_GPS_ColdStartClick() {
  Run("GPS Cold Start", false, [this] { ControlClick("Button_GPS_ColdStart", ControlAction::ColdStart); });
}
void TForm1::Button_debugClick() {
  Run("ZelkLink Debug ON", false, [this] { ControlClick("Button_debug", ControlAction::DebugFlagOn); });
}

// -------------------------------------------------------------- self-test

void TForm1::BitBtn_TestClick() {
  // Start is disabled while the test runs, and then given the focus back.
  Run("Self-test", false, [this] {
    KeepingFocus("BitBtn_Test", [this] {
      const SelfTestResult result = session_->selfTest.RunSelfTest(TickedTestItems(form_));
      // The verdict shows as a picture; the memo keeps it in words.
      ShowEndLine("Self-test", result.ok() && result.battery
                                   ? "passed (battery " + std::to_string(*result.battery) + ")"
                                   : OutcomeText(result));
    });
  });
}
void TForm1::Button2Click() {
  Run("Mask preview", false, [this] {
    const uint32_t mask = CollectTestMask(form_);
    ShowTestResults(form_, mask, mask);
    form_.MessageBox(TestMaskPreviewText(mask));
  });
}

// ------------------------------------------------------------- log memory

namespace {

// "description|pattern|..." as the form writes filters, or a bare pattern,
// in the file dialog's form "description (pattern)".
QString DialogFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  if (parts.size() < 2) return parts.value(0);
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << (parts[i].contains(QLatin1Char('(')) ? parts[i] + QLatin1Char(' ') + patterns
                                                    : parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  return filters.join(QStringLiteral(";;"));
}

}  // namespace

void TForm1::ShowDownloadSteps() {
  LogDownload& download = session_->logDownload;
  download.started = [this] { form_.SetText("Label_convert_statistic", ""); };
  download.logWritten = [this](const std::string& file) {
    form_.SetEnabled("StringGrid1", true);
    form_.SetText("Edit_StringGrid", file);
    form_.SetEnabled("BitBtn_MapView", true);
  };
}

void TForm1::Button_downloadlogClick() {
  Run("Download Data", false, [this] {
    DownloadRequest request;
    request.file = form_.Text("Edit_Filename");
    ShowDownloadEnd("Download Data", session_->logDownload.DownloadLog(request));
  });
}
void TForm1::Button_DownloadxClick() {
  Run("Download first N", false, [this] {
    DownloadRequest request;
    request.firstPercent = form_.ItemIndex("TrackBar_Download");
    DownloadResult result;
    WhileDisabled("Button_Downloadx", [&] {
      // The file of this run: Browse may put another name into Edit_Filename
      // while the run goes on.
      request.file = form_.Text("Edit_Filename");
      result = session_->logDownload.DownloadLog(request);
    });
    // After the button is back: a connection that ends leaves it as the
    // page's other controls.
    ShowDownloadEnd("Download first N", result);
  });
}

std::string TForm1::ShowDownloadKept(const DownloadResult& result) {
  std::error_code ec;
  if (result.file.empty() || !std::filesystem::is_regular_file(result.file, ec)) return {};
  const std::string kept = KeptWords(result.bytesKept, FullPath(result.file),
                                     result.untouched.empty() ? std::string() : FullPath(result.untouched));
  std::string line;
  if (result.outcome == Outcome::Cancelled && session_->channel.abortRequested) {
    line = "Cancelled: " + kept;
  } else if (result.outcome == Outcome::NoAnswer) {
    line = "Stopped: the device stopped answering; " + kept;
  } else if (result.outcome == Outcome::PortLost) {
    line = "Stopped: the port was lost; " + kept;
  } else if (result.continuable) {
    line = "Stopped: " + result.detail + "; " + kept;  // the replies arrived corrupted
  }
  if (!line.empty()) form_.MemoLine(line);
  return line;
}

void TForm1::ShowDownloadEnd(const char* operation, const DownloadResult& result) {
  if (result.ok() && !result.file.empty()) {
    const std::string bytes = " (" + std::to_string(result.bytesKept) + " bytes)";
    ShowOutcome(operation, result, ShowWritten({result.file}, bytes));
    return;
  }
  const std::string kept = ShowDownloadKept(result);
  // A device that stopped answering, or a port that went, ends the
  // connection as a Disconnect click does.
  const bool lost = result.outcome == Outcome::NoAnswer || result.outcome == Outcome::PortLost;
  const bool wasConnected = session_->connection.connected == 1;
  if (lost) EndLostConnection();
  const std::string ended = lost && wasConnected ? "; disconnected" : "";
  if (kept.empty()) {
    ShowOutcome(operation, result);
    if (!ended.empty()) ShowStatus(form_.Text("StatusBar1") + ended);
  } else {
    ShowStatus(std::string(operation) + ": " + kept + ended);
  }
}

void TForm1::Button_BrowseClick() {
  Run("Browse", false, [this] {
    const kelvo::OpenFileRequest r = SbpFileRequest();
    FileDialogRequest request;
    request.filter = DialogFilter(r.filter);
    request.initialName = QString::fromStdString(r.initialName);
    request.defaultSuffix = QString::fromStdString(r.defaultExtension);
    request.fileMustExist = r.fileMustExist;
    const auto name = ChosenLogFileName(form_.dialogs().OpenFileName(this, request).toStdString());
    if (name) form_.SetText("Edit_Filename", *name);
  });
}

void TForm1::Button_PK_sizeClick() {
  Run("Block size", false, [this] { session_->logDownload.SetBlockSizeText(form_.Text("Edit_pk_size")); });
}
void TForm1::Button_clearlogClick() {
  Run("Clear Data", false, [this] {
    WhileDisabled("Button_clearlog",
                  [this] { ShowOutcome("Clear Data", session_->logClear.ClearLog(ClearMode::Full)); });
  });
}
void TForm1::Button_QuickClearClick() {
  Run("Quick Clear", false, [this] {
    WhileDisabled("Button_QuickClear",
                  [this] { ShowOutcome("Quick Clear", session_->logClear.ClearLog(ClearMode::Quick)); });
  });
}
void TForm1::Button_Clear_LogClick() {
  Run("Clear Log", false, [this] { ShowOutcome("Clear Log", session_->logClear.ClearLog(ClearMode::OneStep)); });
}
void TForm1::TRK_DownloadClick() {
  Run("TRK_Download", false, [this] { ShowDownloadEnd("TRK_Download", session_->trackImage.DownloadTrackImage()); });
}
void TForm1::TRK_UploadClick() {
  Run("TRK_Upload", false, [this] { ShowOutcome("TRK_Upload", session_->trackImage.UploadTrackImage()); });
}
void TForm1::TRK_EraseClick() {
  Run("TRK_Erase", false, [this] {
    WhileDisabled("TRK_Erase", [this] {
      const EraseResult result = session_->trackImage.EraseTrackImage();
      // Some quarters may be erased and others left as they were: each is told.
      const std::string report = EraseReportText(result);
      if (report.empty()) {
        ShowOutcome("TRK_Erase", result);
      } else {
        ShowEndLine("TRK_Erase", report);
      }
    });
  });
}

// ------------------------------------------------------------- track data

void TForm1::StringGrid1SelectCell(int column, int row) {
  bool canSelect = true;
  session_->pointGrid.StringGrid1SelectCell(column, static_cast<uint32_t>(row < 0 ? 0 : row), canSelect);
}

void TForm1::StringGrid1DblClick() {
  // Where no browser can be started, the link is shown so that it can be
  // copied.
  const std::string url = session_->pointGrid.LinkToOpen();
  if (!url.empty() && !session_->platform.opener.OpenUrl(url))
    form_.MessageBox("No web browser could be started. The point's map link:\r" + url);
}

ConversionOptions TForm1::ConversionChoices() const {
  ConversionOptions options;
  options.splitTracks = form_.Checked("CheckBox_splite_track");
  options.openKml = form_.Checked("CheckBox_Google_Earth_View");
  options.writer = form_.Checked("CheckBox_native_writer") ? TrackWriter::Native : TrackWriter::Auto;
  return options;
}

void TForm1::ConvertAndShowStatistic(const std::string& path) {
  const ConversionResult result = session_->converter.ConvertLog(path, ConversionChoices());
  if (!result.summary.empty()) form_.SetText("Label_convert_statistic", result.summary);
  ShowOutcome("Convert", result, ShowWritten(result.files));
}

void TForm1::BitBtn_MapViewClick() {
  Run("Convert", false, [this] { ConvertAndShowStatistic(form_.Text("Edit_StringGrid")); });
}
void TForm1::BitBtn_offline_convertClick() {
  Run("Convert", false, [this] {
    const std::string path = form_.Text("Edit_Filename");
    if (!FileExists(path)) {
      form_.MessageBox("File not exist!");
      return;
    }
    form_.SetText("Edit_StringGrid", path);
    ConvertAndShowStatistic(path);
  });
}
void TForm1::Button_TRK_TO_RMCClick() {
  Run("TRK to RMC", false, [this] {
    std::vector<std::string> written;
    const bool done = kelvo::ExportCurrentTrkImageToRmc(form_, &written);
    const std::vector<std::string> full = ShowWritten(written);
    ShowOutcome("TRK to RMC", MakeResult(done ? Outcome::Done : Outcome::Failed), full);
  });
}

// --------------------------------------------------------------- firmware

void TForm1::Button_fw_fileClick() {
  Run("Firmware file", false, [this] {
    const FirmwareFileRequest r;
    FileDialogRequest request;
    request.filter = DialogFilter(r.filter);
    request.initialName = QString::fromStdString(r.initialName);
    request.fileMustExist = r.pathMustExist;
    const QString chosen = form_.dialogs().OpenFileName(this, request);
    if (!chosen.isEmpty()) form_.SetText("Edit_fw_file", chosen.toStdString());
  });
}

void TForm1::Button_Ymodem_TXClick() {
  Run("Update", false, [this] {
    // The gauge's own colours (a red bar on yellow) while it runs and after
    // a failure; a programmed device leaves it in the colours of success.
    auto* gauge = form_.As<GaugeWidget>("CGauge_fwu");
    gauge->SetColors(Qt::yellow, Qt::red);
    // Whatever the status said before (a connection the update will end),
    // the update is what runs now.
    ShowStatus("Update: running");
    // The port is read again at each try: the user may pick another one
    // while the device reboots.
    const std::string file = form_.Text("Edit_fw_file");
    const UpdateResult result = session_->firmware.UpdateFirmware(file, [this] { return SelectedPort(); });
    if (result.ok()) gauge->SetColors(Qt::white, QColor(0, 128, 0));
    // The outcome's box goes away; the memo keeps it.
    ShowEndLine("Update", result.ok() ? "programmed " + FullPath(file) : OutcomeText(result));
  });
}

void TForm1::Label2DragDrop() { form_.MessageBox(" DragDrop"); }

}  // namespace kelvo::app
