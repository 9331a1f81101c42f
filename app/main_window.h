// The main window TForm1: the form (app/main_window.ui, Ui::TForm1), the
// program's Session run by one device worker, and the form's event handlers,
// named after their control and event. A handler reads its controls on the
// window's thread, starts its operation on the worker and shows the result
// when the operation has ended; meanwhile the other device operations are
// disabled and the status bar says what runs.
#pragma once

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/console_routines.h"
#include "app/device_worker.h"
#include "app/dialogs.h"
#include "app/port_list.h"
#include "app/qt_platform.h"
#include "app/window_feedback.h"
#include "platform/desktop_programs.h"
#include "session/session.h"
#include "platform/platform_factory.h"
#include "platform/system_clock.h"
#include "ports/com_map.h"

class QGridLayout;
class QLabel;
class QPainter;
namespace Ui {
class TForm1;
}

namespace kelvo::app {

// A file the window names to the user: its full path, normalized.
std::string FullPath(const std::string& file);
// How an operation ended, in words: the files it wrote ("wrote A, B"), or
// its outcome and, when it did not succeed, why ("cancelled (not confirmed)").
std::string OutcomeText(const OperationResult& result, const std::vector<std::string>& written = {});

class TrackStatsPanel;
class TrackView;

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    ComMapRoots ports;                 // where the serial ports are looked up
    Dialogs* dialogs = nullptr;        // nullptr: real message boxes and file dialogs
    DesktopOpener* opener = nullptr;   // nullptr: the desktop's browser and programs
    // The remembered settings; nullptr: the store of the current user.
    std::function<std::unique_ptr<QSettings>()> settings;
    // nullptr: the system's clock and serial ports.
    Clock* clock = nullptr;
    SerialBackend* serial = nullptr;
  };

  TForm1();
  explicit TForm1(Options options);
  ~TForm1() override;

  Ui::TForm1& ui() { return *ui_; }
  WindowFeedback& feedback() { return *feedback_; }
  Session& session() { return *session_; }
  PortList& ports() { return *ports_; }
  WorkerPump& pump() { return pump_; }
  ConsoleRoutines& console() { return *console_; }

  // An operation runs on the worker.
  bool Busy() const { return worker_->Busy(); }
  // The operation that runs ("Download Data"), empty when none.
  const std::string& Running() const { return worker_->Running(); }
  // Handles the window's events until no operation runs.
  void WaitForIdle();

  // Window-level state.
  bool serviceControlsShown = false;
  bool compactHeight = false;
  // True once the window has been asked to close or exit while an operation runs.
  bool ClosePending() const { return endWhenIdle_ != End::None; }

  // Connection facts the settings are saved from (0: no connection yet).
  uint8_t LastConnectedPort() const;
  uint8_t LastConnectedBaudIndex() const;
  int SelectedPortNumber() const;
  // The port and line rate of the selectors.
  PortSelection SelectedPort() const;

 public slots:
  // Start-up and the window.
  void FormCreate();
  void FormShow();
  // The close query: true when the window may close now; with a port open
  // the connection is ended first and the window closes after.
  bool FormCloseQuery();
  void FormDblClick();
  void FormKeyDown(int key);
  void Image2DblClick();
  void PageControlDrawTab(QPainter& painter, int index, const QRect& rect);
  void LoadSettings();
  void SaveSettings();
  void BitBtn_ExitClick();

  // Port list and hot-plug.
  void Timer1Timer();
  void ComboBox_COMDropDown();

  // Service console.
  void TXClick();
  void MemoBinDblClick();
  void Button1Click();

  // Connection and device commands.
  void BitBtn_connectClick();
  void Button_update_sno_binClick();
  void Button_update_username_binClick();
  void Button_RebootClick();
  void Button_VCON_ONClick();
  void Button_GPSVCOM_OFFClick();
  void Button_GPSPWRONClick();
  void Button_GPSPWROFFClick();
  void Button_GPS_ColdStartClick();
  void Button_debugClick();
  // Self-test.
  void BitBtn_TestClick();
  void Button2Click();
  // Log memory.
  void Button_downloadlogClick();
  void Button_DownloadxClick();
  void Button_BrowseClick();
  void Button_PK_sizeClick();
  void Button_clearlogClick();
  void Button_QuickClearClick();
  void Button_Clear_LogClick();
  void TRK_DownloadClick();
  void TRK_UploadClick();
  void TRK_EraseClick();
  // Track data.
  void StringGrid1SelectCell(int column, int row);
  void StringGrid1DblClick();
  void BitBtn_MapViewClick();
  void BitBtn_offline_convertClick();
  void Button_TRK_TO_RMCClick();
  // Firmware.
  void Button_fw_fileClick();
  void Button_Ymodem_TXClick();

  // The service view: the whole form in a resizable window, the firmware
  // panel one area of it. Toggling it changes no setting, connection or
  // running operation.
  bool ServiceView() const { return serviceView_; }
  void SetServiceView(bool on);
  // Cancel beside the gauge: the running operation ends at its next wait.
  void Button_fwu_cancelClick();
  // A .bin file dropped on the firmware panel becomes the firmware file.
  bool FirmwareFileDropped(const QString& path);
  // The Track view beside the grid: redrawn from the grid's records (after a
  // download it follows by itself, once the download has ended).
  void RefreshTrackView();
  // "Open log...": an .sbp file into the grid and the Track view.
  void Button_open_sbpClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class End { None, Close, Exit };

  // Starts `job` on the worker as the operation `name`: the device controls
  // held disabled and the hourglass shown while it runs; when it has ended,
  // the boxes of its result, then `ended` with the result, on this thread.
  // Nothing starts while another operation runs (the status bar says which).
  template <class R>
  bool Operate(const std::string& name, std::function<R()> job, std::function<void(const R&)> ended = {});
  bool BeginOperation(const std::string& name);
  void OperationEnded();
  // The controls that start a device or file operation.
  std::vector<QWidget*> OperationControls() const;

  void BindEvents();
  void BindDisplays();
  // The connect/disconnect click, also for Exit and the close; `then` runs
  // once it has ended.
  void ConnectClick(std::function<void()> then = {});
  void ControlClick(QWidget& button, const std::string& operation, ControlAction action);
  // Whether the operation in progress may be stopped for the window to end:
  // a firmware update or a download only when the user says so (the default
  // is No).
  bool StopAllowed();
  void RequestEnd(End what);
  void Exit();
  // A connection still up is ended first (on the worker); then `then`.
  bool EndConnectionFirst(std::function<void()> then);

  // Track data.
  ConversionOptions ConversionChoices() const;
  void ConvertAndShowStatistic(const std::string& path);
  // The log download's steps shown in the Log Data and Browse pages.
  void ShowDownloadSteps();
  void Download(const std::string& operation, DownloadRequest request);
  // After a download that a Cancel or the device cut short: what was kept
  // and where, in the message memo; the line, or empty when none.
  std::string ShowDownloadKept(const DownloadResult& result, bool cancelled);
  // A download's file, and the status line of how it ended; a device that
  // stopped answering or a port that went ends the connection first.
  void ShowDownloadEnd(const std::string& operation, const DownloadResult& result);
  // Each file written, by its full path, as a memo line "Wrote FILE" and
  // `note`; returns the full paths.
  std::vector<std::string> ShowWritten(const std::vector<std::string>& files, const std::string& note = {});
  // The status bar says how the operation ended: the files it wrote, or
  // its outcome in words.
  void ShowOutcome(const std::string& operation, const OperationResult& result,
                   const std::vector<std::string>& written = {});
  // The operation's last line "OPERATION: TEXT", in the message memo and
  // the status bar.
  void ShowEndLine(const std::string& operation, const std::string& text);
  void ShowStatus(const std::string& text);

  // The window's additions: the service-view toggle, Cancel, drops, the
  // hidden pages kept from becoming current, the status of what runs.
  void SetUpWindowAdditions();
  void UpdateCancelButton();
  void SetUpTrackView();
  void ShowTrackPanel(QGridLayout* serviceLayout);
  void UpdateCoveredFocus();
  void ShowReadableUnits(bool on);
  // The form's controls that do nothing, disabled with a tooltip saying so
  // (the service view), or as the form has them.
  void ShowInertControls(bool service);
  // A connect that ended without a box (the port would not open) gets one
  // that names the port and the cause.
  void ReportSilentConnectFailure(int boxesBefore);
  // The port choice as the worker reads it during an update.
  void NotePortChoice();

  std::unique_ptr<Clock> clock_ = MakeSystemClock();
  WorkerPump pump_;
  std::unique_ptr<SerialBackend> serial_ = MakeSerialBackend(ComMapResolver());
  // The system's ports as the firmware update follows a device through its reboot.
  std::unique_ptr<PortWatch> portWatch_ = std::make_unique<ComMapWatch>();
  // GPSBabel: QProcess on Linux; on Windows found beside the program, on
  // PATH or in its install folder, and started with CreateProcessW.
  std::unique_ptr<ProgramRunner> programs_ = MakeProgramRunner();
  QtDesktopOpener opener_;
  Options options_;
  // The form's controls (app/main_window.ui).
  std::unique_ptr<Ui::TForm1> ui_;
  WindowFeedback* feedback_ = nullptr;  // a child of the window
  std::unique_ptr<Session> session_;
  std::unique_ptr<ConsoleRoutines> console_;
  std::unique_ptr<PortList> ports_;
  std::unique_ptr<DeviceWorker> worker_;
  // The one-second port-list tick.
  QTimer timer1_;
  QLabel* running_ = nullptr;  // what runs, in the status bar

  // What the window shows of the connection (the worker changes the
  // connection itself).
  bool shownUp_ = false;
  bool shownPages_ = false;
  // The selectors' port and rate, for the worker (port << 8 | rate index).
  std::atomic<uint32_t> portChoice_{0};
  // The download's block size as Button_PK_size last set it; kept until the
  // program ends.
  uint16_t blockSize_ = kDefaultBlockSize;

  bool shown_ = false;
  bool closeAllowed_ = false;
  End endWhenIdle_ = End::None;
  bool connectionEndTried_ = false;
  bool cancelRequested_ = false;
  // The focus as an operation began, and where disabling its control handed it.
  QPointer<QWidget> focusBefore_;
  QPointer<QWidget> focusHandedTo_;
  bool focusHanded_ = false;
  QMetaObject::Connection focusWatch_;

  bool serviceView_ = false;
  QAction* serviceViewAction_ = nullptr;
  // What the panel view had before the service view changed it.
  struct PanelViewState {
    QSize windowSize;
    QHash<QWidget*, QRect> geometry;
    QHash<QWidget*, std::pair<QSize, QSize>> limits;  // minimum, maximum
    bool memoMpHidden = true;
    bool image2Hidden = false;
    QSize serviceSize;  // the service view's size when last left
  };
  PanelViewState panelView_;

  QWidget* trackPanel_ = nullptr;
  TrackView* trackView_ = nullptr;
  TrackStatsPanel* trackStats_ = nullptr;
  QTimer trackRefresh_;
};

template <class R>
bool TForm1::Operate(const std::string& name, std::function<R()> job, std::function<void(const R&)> ended) {
  if (!BeginOperation(name)) return false;
  auto result = std::make_shared<R>();
  worker_->Start(
      name, [result, job = std::move(job)] { *result = job(); },
      [this, result, ended = std::move(ended)] {
        feedback_->Present(*result);
        if (ended) ended(*result);
        OperationEnded();
      });
  // Cancel can stop it now that it runs.
  UpdateCancelButton();
  return true;
}

}  // namespace kelvo::app
