// The handlers of the device, transfer, track-data and firmware controls,
// and the binding of every control's event to its handler. Each handler is
// an adapter: it reads its controls, runs the typed operation on the worker
// (Operate) and shows the result when the operation has ended.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTableView>

#include <filesystem>

#include "app/connection_view.h"
#include "app/control_state.h"
#include "app/device_picture.h"
#include "app/form_widgets.h"
#include "app/gauge_widget.h"
#include "app/main_window.h"
#include "app/point_grid_model.h"
#include "app/settings.h"
#include "trackdata/trk_rmc.h"
#include "ui_main_window.h"

namespace kelvo::app {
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

// How a Connect click ended, for the window's steps after it.
struct ConnectClickEnd : OperationResult {
  bool up = false;  // connected now
  uint8_t port = 0;
  OperationMode mode = OperationMode::DataLink;
};

// The files TRK to RMC wrote.
struct RmcEnd : OperationResult {
  std::vector<std::string> written;
};

}  // namespace

void TForm1::BindEvents() {
  Ui::TForm1& u = *ui_;
  auto click = [this](QAbstractButton* button, void (TForm1::*handler)()) {
    connect(button, &QAbstractButton::clicked, this, handler);
  };
  // Start-up, settings and ending.
  click(u.BitBtn_Exit, &TForm1::BitBtn_ExitClick);
  for (DevicePicture* picture : {u.Image1, u.Image2})
    connect(picture, &DevicePicture::doubleClicked, this, &TForm1::Image2DblClick);
  u.PageControl->SetDrawTab(
      [this](QPainter& painter, int index, const QRect& rect) { PageControlDrawTab(painter, index, rect); });

  // Port list; the choice as the worker reads it.
  connect(&timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);
  connect(u.ComboBox_COM, &DropDownComboBox::dropDown, this, &TForm1::ComboBox_COMDropDown);
  InstallListOnlyKeys(*u.ComboBox_COM);
  connect(u.ComboBox_COM, &QComboBox::currentTextChanged, this, &TForm1::NotePortChoice);
  connect(u.ComboBox_COM, &QComboBox::editTextChanged, this, &TForm1::NotePortChoice);
  connect(u.ComboBox_COM_Baud, &QComboBox::currentIndexChanged, this, &TForm1::NotePortChoice);

  // Service console.
  click(u.TX, &TForm1::TXClick);
  connect(u.MemoBin, &Memo::doubleClicked, this, &TForm1::MemoBinDblClick);
  click(u.Button1, &TForm1::Button1Click);

  // Connection, settings and device commands.
  click(u.BitBtn_connect, &TForm1::BitBtn_connectClick);
  click(u.Button_update_sno_bin, &TForm1::Button_update_sno_binClick);
  click(u.Button_update_username_bin, &TForm1::Button_update_username_binClick);
  click(u.Button_Reboot, &TForm1::Button_RebootClick);
  click(u.Button_VCON_ON, &TForm1::Button_VCON_ONClick);
  click(u.Button_GPSVCOM_OFF, &TForm1::Button_GPSVCOM_OFFClick);
  click(u.Button_GPSPWRON, &TForm1::Button_GPSPWRONClick);
  click(u.Button_GPSPWROFF, &TForm1::Button_GPSPWROFFClick);
  click(u.Button_GPS_ColdStart, &TForm1::Button_GPS_ColdStartClick);
  click(u.Button_debug, &TForm1::Button_debugClick);
  // Self-test.
  click(u.BitBtn_Test, &TForm1::BitBtn_TestClick);
  click(u.Button2, &TForm1::Button2Click);
  // Log memory.
  click(u.Button_downloadlog, &TForm1::Button_downloadlogClick);
  click(u.Button_Downloadx, &TForm1::Button_DownloadxClick);
  click(u.Button_Browse, &TForm1::Button_BrowseClick);
  click(u.Button_PK_size, &TForm1::Button_PK_sizeClick);
  click(u.Button_clearlog, &TForm1::Button_clearlogClick);
  click(u.Button_QuickClear, &TForm1::Button_QuickClearClick);
  click(u.TRK_Download, &TForm1::TRK_DownloadClick);
  click(u.TRK_Upload, &TForm1::TRK_UploadClick);
  click(u.TRK_Erase, &TForm1::TRK_EraseClick);
  // Track data: the grid is a view over the session's points, told of
  // their changes on the window's thread.
  QTableView* grid = u.StringGrid1;
  auto* model = new PointGridModel(session_->pointGrid, grid);
  session_->pointGrid.SetObserver([this, model = QPointer<PointGridModel>(model)](const PointGridChange& change) {
    feedback_->Post([model, change] {
      if (model != nullptr) model->GridChanged(change);
    });
  });
  grid->setModel(model);
  ApplyPointGridColumnWidths(*grid);
  // A cell is selected when it becomes the current one (mouse or keys) and
  // also when the current cell is clicked again: a row that had no
  // coordinates when it was first selected gives its link once it is filled.
  connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    if (current.isValid()) StringGrid1SelectCell(current.column(), current.row() + 1);
  });
  connect(grid, &QTableView::pressed, this, [this](const QModelIndex& pressed) {
    if (pressed.isValid()) StringGrid1SelectCell(pressed.column(), pressed.row() + 1);
  });
  connect(grid, &QTableView::doubleClicked, this, [this] { StringGrid1DblClick(); });
  click(u.BitBtn_MapView, &TForm1::BitBtn_MapViewClick);
  click(u.BitBtn_offline_convert, &TForm1::BitBtn_offline_convertClick);
  click(u.Button_TRK_TO_RMC, &TForm1::Button_TRK_TO_RMCClick);
  // Who writes GPX and KML is remembered as soon as it is changed.
  connect(u.CheckBox_native_writer, &QCheckBox::toggled, this, [this](bool native) {
    auto store = options_.settings ? options_.settings() : OpenSettingsStore();
    SaveTrackWriterSetting(*store, native);
  });
  // Firmware.
  click(u.Button_fw_file, &TForm1::Button_fw_fileClick);
  click(u.Button_Ymodem_TX, &TForm1::Button_Ymodem_TXClick);
  // Edit_fw_file takes no drop itself: a file dropped on it or anywhere on
  // the firmware panel is taken by the panel (SetUpWindowAdditions).
  u.Edit_fw_file->setAcceptDrops(false);
}

void TForm1::BindDisplays() {
  BindSelfTestDisplay(*ui_, *feedback_, session_->selfTest.display);
  ConnectionDisplay& display = session_->connection.display;
  BindConnectionDisplay(*ui_, *feedback_, display);
  // What the window shows of the connection, for its own rules.
  display.button = [this, shown = display.button](bool up) {
    shown(up);
    feedback_->Post([this, up] { shownUp_ = up; });
  };
  display.pages = [this, shown = display.pages](bool enabled, OperationMode mode) {
    shown(enabled, mode);
    feedback_->Post([this, enabled] { shownPages_ = enabled; });
  };
  // However a connection ended, the status bar no longer says it is up.
  display.ended = [this, shown = display.ended] {
    shown();
    feedback_->Post([this] {
      if (ui_->StatusBar1->currentMessage().startsWith(QLatin1String("Connected"))) ShowStatus("Disconnected");
    });
  };
  ShowDownloadSteps();
}

// ------------------------------------------------------------- connection

// The Connect button: connects with the chosen mode, port and rate, or
// disconnects when connected, with the button's own steps around it.
void TForm1::ConnectClick(std::function<void()> then) {
  if (Busy()) {
    ShowStatus(BusyText(Running()));
    return;
  }
  Connection& connection = session_->connection;
  const bool wasConnected = connection.connected == 1;
  // An empty selector (the list is empty, or the port gave way) names no
  // port: no port is touched, and the user is asked to choose one.
  if (!wasConnected && SelectedPortNumber() == 0) {
    feedback_->ShowBox(
        "No port is selected. Choose the Kelvo's port in the selector beside the device picture (plug the "
        "Kelvo in first when the list is empty), then connect again.");
    ShowStatus("Connect: not started (no port selected)");
    if (then) then();
    return;
  }
  const int op = ui_->RadioGroup_Op->ItemIndex();
  const PortSelection choice = SelectedPort();
  const ConnectRequest request{choice.port, choice.baudIndex, static_cast<OperationMode>(op >= 0 && op <= 2 ? op : 0)};
  const int boxesBefore = feedback_->BoxesShown();
  const bool started = Operate<ConnectClickEnd>(
      "Connect",
      [this, request] {
        Connection& c = session_->connection;
        ConnectClickEnd end;
        static_cast<OperationResult&>(end) =
            Guarded<OperationResult>(c.operations(), "Connect", [&]() -> OperationResult {
              c.operationMode = request.mode;
              OperationResult r =
                  c.connected == 1 ? c.DisconnectSteps() : static_cast<OperationResult>(c.ConnectSteps(request));
              SettleConnectClick(c);
              return r;
            });
        end.up = c.connected == 1;
        end.port = c.lastConnectedPort;
        end.mode = c.operationMode;
        return end;
      },
      [this, wasConnected, boxesBefore, then](const ConnectClickEnd& end) {
        EndConnectClick(*ui_, end.up);
        if (!wasConnected) ReportSilentConnectFailure(boxesBefore);
        // What the click did, rather than the "Connecting device..." it began with.
        if (end.up) {
          static const char* const kModes[] = {"Data Link", "Firmware Update", "Test"};
          const auto mode = static_cast<size_t>(end.mode);
          ShowStatus("Connected: COM" + std::to_string(end.port) + ", " + (mode < 3 ? kModes[mode] : "Data Link"));
        } else if (wasConnected && end.ok()) {
          ShowStatus("Disconnected");
        } else {
          ShowOutcome("Connect", end);
        }
        if (then) then();
      });
  if (started) BeginConnectClick(*ui_);
}

void TForm1::BitBtn_connectClick() { ConnectClick(); }

// The identity fields keep what is written, without its blanks.
void TForm1::Button_update_sno_binClick() {
  const std::string text = WithoutSpaces(S(ui_->MaskEdit_sno->text()));
  ui_->MaskEdit_sno->setText(Q(text));
  Operate<SettingResult>(
      "Update SNo", [this, text] { return session_->deviceSettings.WriteSerialNumberText(text); },
      [this](const SettingResult& result) { ShowOutcome("Update SNo", result); });
}

void TForm1::Button_update_username_binClick() {
  const std::string text = WithoutSpaces(S(ui_->Edit_username->text()));
  ui_->Edit_username->setText(Q(text));
  Operate<SettingResult>(
      "Update Username", [this, text] { return session_->deviceSettings.WriteUserName(text); },
      [this](const SettingResult& result) { ShowOutcome("Update Username", result); });
}

// A control command; an acknowledged reboot leaves the connection controls
// as a Disconnect click does.
void TForm1::ControlClick(QWidget& button, const std::string& operation, ControlAction action) {
  if (Busy()) {
    ShowStatus(BusyText(Running()));
    return;
  }
  const bool wasConnected = session_->connection.connected == 1;
  const std::string caption = S(static_cast<QAbstractButton&>(button).text());
  Operate<ConnectClickEnd>(
      operation,
      [this, action] {
        Connection& c = session_->connection;
        ConnectClickEnd end;
        static_cast<OperationResult&>(end) = session_->deviceSettings.RunControl(action);
        if (action == ControlAction::Reboot && end.ok()) SettleConnectClick(c);
        end.up = c.connected == 1;
        return end;
      },
      [this, action, wasConnected, caption](const ConnectClickEnd& end) {
        if (action == ControlAction::Reboot && end.ok()) {
          BeginConnectClick(*ui_);
          EndConnectClick(*ui_, end.up);
        }
        // A reboot or a cold start ends the connection: the end line says so.
        const bool ended = wasConnected && !end.up;
        ShowStatus(caption + ": " + OutcomeText(end) + (ended ? "; disconnected" : ""));
      });
}

void TForm1::Button_RebootClick() { ControlClick(*ui_->Button_Reboot, "Reboot", ControlAction::Reboot); }
void TForm1::Button_VCON_ONClick() { ControlClick(*ui_->Button_VCON_ON, "Enable NMEA", ControlAction::EnableNmea); }
void TForm1::Button_GPSVCOM_OFFClick() {
  ControlClick(*ui_->Button_GPSVCOM_OFF, "Disable NMEA", ControlAction::DisableNmea);
}
void TForm1::Button_GPSPWRONClick() { ControlClick(*ui_->Button_GPSPWRON, "GPS PWR ON", ControlAction::GpsPowerOn); }
void TForm1::Button_GPSPWROFFClick() {
  ControlClick(*ui_->Button_GPSPWROFF, "GPS PWR OFF", ControlAction::GpsPowerOff);
}
void TForm1::Button_GPS_ColdStartClick() {
  ControlClick(*ui_->Button_GPS_ColdStart, "GPS Cold Start", ControlAction::ColdStart);
}
void TForm1::Button_debugClick() {
  ControlClick(*ui_->Button_debug, "ZelkLink Debug ON", ControlAction::DebugFlagOn);
}

// -------------------------------------------------------------- self-test

void TForm1::BitBtn_TestClick() {
  const TestMask mask = TickedTestItems(*ui_);
  Operate<SelfTestResult>(
      "Self-test", [this, mask] { return session_->selfTest.RunSelfTest(mask); },
      [this](const SelfTestResult& result) {
        // The verdict shows as a picture; the memo keeps it in words.
        ShowEndLine("Self-test", result.ok() && result.battery
                                     ? "passed (battery " + std::to_string(*result.battery) + ")"
                                     : OutcomeText(result));
      });
}

void TForm1::Button2Click() {
  const uint32_t mask = CollectTestMask(*ui_);
  ShowTestResults(*ui_, mask, mask);
  feedback_->ShowBox(TestMaskPreviewText(mask));
}

// ------------------------------------------------------------- log memory

void TForm1::ShowDownloadSteps() {
  LogDownload& download = session_->logDownload;
  download.started = [this] { feedback_->Post([this] { ui_->Label_convert_statistic->clear(); }); };
  download.logWritten = [this](const std::string& file) {
    feedback_->Post([this, file] {
      SetEnabled(*ui_->StringGrid1, true);
      ui_->Edit_StringGrid->setText(Q(file));
      SetEnabled(*ui_->BitBtn_MapView, true);
    });
  };
}

void TForm1::Download(const std::string& operation, DownloadRequest request) {
  request.blockSize = blockSize_;
  Operate<DownloadResult>(
      operation, [this, request] { return session_->logDownload.DownloadLog(request); },
      [this, operation](const DownloadResult& result) { ShowDownloadEnd(operation, result); });
}

void TForm1::Button_downloadlogClick() {
  DownloadRequest request;
  request.file = S(ui_->Edit_Filename->text());
  Download("Download Data", request);
}

void TForm1::Button_DownloadxClick() {
  DownloadRequest request;
  request.firstPercent = ui_->TrackBar_Download->value();
  // The file of this run: Browse may put another name into Edit_Filename
  // while the run goes on.
  request.file = S(ui_->Edit_Filename->text());
  Download("Download first N", request);
}

std::string TForm1::ShowDownloadKept(const DownloadResult& result, bool cancelled) {
  std::error_code ec;
  if (result.file.empty() || !std::filesystem::is_regular_file(result.file, ec)) return {};
  const std::string kept = KeptWords(result.bytesKept, FullPath(result.file),
                                     result.untouched.empty() ? std::string() : FullPath(result.untouched));
  std::string line;
  if (result.outcome == Outcome::Cancelled && cancelled) {
    line = "Cancelled: " + kept;
  } else if (result.outcome == Outcome::NoAnswer) {
    line = "Stopped: the device stopped answering; " + kept;
  } else if (result.outcome == Outcome::PortLost) {
    line = "Stopped: the port was lost; " + kept;
  } else if (result.continuable) {
    line = "Stopped: " + result.detail + "; " + kept;  // the replies arrived corrupted
  }
  if (!line.empty()) feedback_->MemoLine(line);
  return line;
}

void TForm1::ShowDownloadEnd(const std::string& operation, const DownloadResult& result) {
  if (result.ok() && !result.file.empty()) {
    const std::string bytes = " (" + std::to_string(result.bytesKept) + " bytes)";
    ShowOutcome(operation, result, ShowWritten({result.file}, bytes));
    return;
  }
  const std::string kept = ShowDownloadKept(result, session_->channel.abortRequested);
  auto tell = [this, operation, result, kept](const std::string& ended) {
    if (kept.empty()) {
      ShowOutcome(operation, result);
      if (!ended.empty()) ShowStatus(S(ui_->StatusBar1->currentMessage()) + ended);
    } else {
      ShowStatus(operation + ": " + kept + ended);
    }
  };
  // A device that stopped answering, or a port that went, ends the
  // connection as a Disconnect click ends it.
  const bool lost = result.outcome == Outcome::NoAnswer || result.outcome == Outcome::PortLost;
  if (!lost || session_->connection.connected != 1) {
    tell({});
    return;
  }
  const bool started = Operate<OperationResult>(
      "Disconnect",
      [this] {
        Connection& c = session_->connection;
        return Guarded<OperationResult>(c.operations(), "Disconnect", [&] {
          OperationResult r = c.DisconnectSteps();
          SettleConnectClick(c);
          return r;
        });
      },
      [this, tell](const OperationResult&) {
        EndConnectClick(*ui_, false);
        tell("; disconnected");
      });
  if (started) {
    BeginConnectClick(*ui_);
  } else {
    tell({});
  }
}

void TForm1::Button_BrowseClick() {
  const kelvo::OpenFileRequest r = SbpFileRequest();
  FileDialogRequest request;
  request.filter = DialogFilter(r.filter);
  request.initialName = QString::fromStdString(r.initialName);
  request.defaultSuffix = QString::fromStdString(r.defaultExtension);
  request.fileMustExist = r.fileMustExist;
  const auto name = ChosenLogFileName(feedback_->dialogs().OpenFileName(this, request).toStdString());
  if (name) ui_->Edit_Filename->setText(Q(*name));
}

void TForm1::Button_PK_sizeClick() {
  const std::string text = S(ui_->Edit_pk_size->text());
  const uint16_t current = blockSize_;
  Operate<BlockSizeResult>(
      "Block size", [this, text, current] { return session_->logDownload.SetBlockSizeText(text, current); },
      [this](const BlockSizeResult& result) { blockSize_ = result.blockSize; });
}

void TForm1::Button_clearlogClick() {
  Operate<ClearResult>(
      "Clear Data", [this] { return session_->logClear.ClearLog(ClearMode::Full); },
      [this](const ClearResult& result) { ShowOutcome("Clear Data", result); });
}

void TForm1::Button_QuickClearClick() {
  Operate<ClearResult>(
      "Quick Clear", [this] { return session_->logClear.ClearLog(ClearMode::Quick); },
      [this](const ClearResult& result) { ShowOutcome("Quick Clear", result); });
}

void TForm1::Button_Clear_LogClick() {
  Operate<ClearResult>(
      "Clear Log", [this] { return session_->logClear.ClearLog(ClearMode::OneStep); },
      [this](const ClearResult& result) { ShowOutcome("Clear Log", result); });
}

void TForm1::TRK_DownloadClick() {
  Operate<TrackTransferResult>(
      "TRK_Download", [this] { return session_->trackImage.DownloadTrackImage(); },
      [this](const TrackTransferResult& result) { ShowDownloadEnd("TRK_Download", result); });
}

void TForm1::TRK_UploadClick() {
  Operate<TrackTransferResult>(
      "TRK_Upload", [this] { return session_->trackImage.UploadTrackImage(); },
      [this](const TrackTransferResult& result) { ShowOutcome("TRK_Upload", result); });
}

void TForm1::TRK_EraseClick() {
  Operate<EraseResult>(
      "TRK_Erase", [this] { return session_->trackImage.EraseTrackImage(); },
      [this](const EraseResult& result) {
        // Some quarters may be erased and others left as they were: each is told.
        const std::string report = EraseReportText(result);
        if (report.empty()) {
          ShowOutcome("TRK_Erase", result);
        } else {
          ShowEndLine("TRK_Erase", report);
        }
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
    feedback_->ShowBox("No web browser could be started. The point's map link:\r" + url);
}

ConversionOptions TForm1::ConversionChoices() const {
  ConversionOptions options;
  options.splitTracks = ui_->CheckBox_splite_track->isChecked();
  options.openKml = ui_->CheckBox_Google_Earth_View->isChecked();
  options.writer = ui_->CheckBox_native_writer->isChecked() ? TrackWriter::Native : TrackWriter::Auto;
  return options;
}

void TForm1::ConvertAndShowStatistic(const std::string& path) {
  const ConversionOptions options = ConversionChoices();
  Operate<ConversionResult>(
      "Convert", [this, path, options] { return session_->converter.ConvertLog(path, options); },
      [this](const ConversionResult& result) {
        if (!result.summary.empty()) ui_->Label_convert_statistic->setText(Q(result.summary));
        ShowOutcome("Convert", result, ShowWritten(result.files));
      });
}

void TForm1::BitBtn_MapViewClick() { ConvertAndShowStatistic(S(ui_->Edit_StringGrid->text())); }

void TForm1::BitBtn_offline_convertClick() {
  if (Busy()) {
    ShowStatus(BusyText(Running()));
    return;
  }
  const std::string path = S(ui_->Edit_Filename->text());
  if (!FileExists(path)) {
    feedback_->ShowBox("File not exist!");
    return;
  }
  ui_->Edit_StringGrid->setText(Q(path));
  ConvertAndShowStatistic(path);
}

void TForm1::Button_TRK_TO_RMCClick() {
  Operate<RmcEnd>(
      "TRK to RMC",
      [] {
        RmcEnd end;
        static_cast<OperationResult&>(end) = kelvo::ExportCurrentTrkImageToRmc(&end.written);
        return end;
      },
      [this](const RmcEnd& end) {
        const std::vector<std::string> full = ShowWritten(end.written);
        ShowOutcome("TRK to RMC", MakeResult(end.ok() ? Outcome::Done : Outcome::Failed), full);
      });
}

// --------------------------------------------------------------- firmware

void TForm1::Button_fw_fileClick() {
  const FirmwareFileRequest r;
  FileDialogRequest request;
  request.filter = DialogFilter(r.filter);
  request.initialName = QString::fromStdString(r.initialName);
  request.fileMustExist = r.pathMustExist;
  const QString chosen = feedback_->dialogs().OpenFileName(this, request);
  if (!chosen.isEmpty()) ui_->Edit_fw_file->setText(chosen);
}

void TForm1::Button_Ymodem_TXClick() {
  const std::string file = S(ui_->Edit_fw_file->text());
  const bool started = Operate<UpdateResult>(
      "Update",
      [this, file] {
        // The port is read again at each try: the user may pick another one
        // while the device reboots.
        return session_->firmware.UpdateFirmware(file, [this] {
          const uint32_t choice = portChoice_;
          return PortSelection{static_cast<uint8_t>(choice >> 8), static_cast<uint8_t>(choice & 0xFF)};
        });
      },
      [this, file](const UpdateResult& result) {
        // The phase line of a run that reached the device goes with it.
        if (result.ran) feedback_->SetPhaseText("");
        if (result.ok()) ui_->CGauge_fwu->SetColors(Qt::white, QColor(0, 128, 0));
        // The outcome's box goes away; the memo keeps it.
        ShowEndLine("Update", result.ok() ? "programmed " + FullPath(file) : OutcomeText(result));
      });
  if (!started) return;
  // The gauge's own colours (a red bar on yellow) while it runs and after
  // a failure; a programmed device leaves it in the colours of success.
  ui_->CGauge_fwu->SetColors(Qt::yellow, Qt::red);
  // Whatever the status said before (a connection the update will end),
  // the update is what runs now.
  ShowStatus("Update: running");
}

}  // namespace kelvo::app
