// The main window TForm1: the control tree, the platform pieces and the
// program's Session, and every event handler of the form, named after its
// control and event.
#pragma once

#include <QHash>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/console_routines.h"
#include "app/port_list.h"
#include "app/qt_form.h"
#include "app/qt_platform.h"
#include "frontend/desktop_programs.h"
#include "frontend/session.h"
#include "platform/platform_factory.h"
#include "platform/system_clock.h"

class QAction;
class QComboBox;
namespace Ui {
class TForm1;
}
class QGridLayout;
class QPainter;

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

  QtForm& form() { return form_; }
  Session& session() { return *session_; }
  PortList& ports() { return *ports_; }
  QtMessagePump& pump() { return pump_; }
  ConsoleRoutines& console() { return console_; }
  QComboBox& comboCom() const;

  // Window-level state.
  bool serviceControlsShown = false;
  bool compactHeight = false;
  // True once the window has asked to close while an operation waits.
  bool ClosePending() const { return closePending_ != Pending::None; }
  int RunningHandlers() const { return handlerDepth_; }

  // Connection facts the settings are saved from (0: no connection yet).
  uint8_t LastConnectedPort() const;
  uint8_t LastConnectedBaudIndex() const;
  bool PagesEnabled() const;
  int SelectedPortNumber() const;
  // The port and line rate of the selectors.
  PortSelection SelectedPort() const;

 public slots:
  // Start-up and the window.
  void FormCreate();
  void FormShow();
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
  void Button_scan_portClick();

  // Service console.
  void TXClick();
  void MemoBinDblClick();
  void Button1Click();
  void Memo1DblClick();
  void Button_Debug_Dump_UARTClick();
  // Key rules: the character to pass on (8, a backspace, replaces typing).
  int ComboBox_COMKeyPress(int key) { return ListOnlyComboKey(comboCom(), key); }
  // Bound to no control.
  int ComboBox_Log_ModeKeyPress(QComboBox& sender, int key) { return ListOnlyComboKey(sender, key); }
  int ComboBox_Sleep_TimeKeyPress(QComboBox& sender, int key) { return ListOnlyComboKey(sender, key); }
  int ComboBox_Default_modem_modeKeyPress(QComboBox& sender, int key) {
    return ListOnlyComboKey(sender, key);
  }
  int MaskEdit_PINKeyPress(QWidget& sender, int key) { return PinEditKey(sender, key); }
  int MaskEdit_Device_IDKeyPress(int key) { return key; }
  int MaskEdit_PasswordKeyPress(int key) { return key; }
  // Bound to no control; they do nothing.
  void MaskEdit_PINEnter() {}
  void Button_NVMClick() {}
  void Button_Switch_FW_UpdateClick() {}
  // Never installed as the application's message filter.
  bool AppMessage(int message) { return message == 0xBD0; }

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
  // The conversion's check boxes as options.
  ConversionOptions ConversionChoices() const;
  // Converts the file and shows its statistic.
  void ConvertAndShowStatistic(const std::string& path);
  // The button is disabled while `body` runs (a second click cannot start
  // the same operation again meanwhile).
  void WhileDisabled(const char* button, const std::function<void()>& body);
  // Runs `body`; a focus that `button` lost to its disabling comes back to it.
  void KeepingFocus(const char* button, const std::function<void()>& body);
  // The log download's steps shown in the Log Data and Browse pages.
  void ShowDownloadSteps();
  // After a download that a Cancel or the device cut short: what was kept
  // and where, in the message memo; the line, or empty when none.
  std::string ShowDownloadKept(const DownloadResult& result);
  // After a device that stopped answering or a port that went: the
  // connection ends as a Disconnect click ends it.
  void EndLostConnection();
  // A download's file, and the status line of how it ended.
  void ShowDownloadEnd(const char* operation, const DownloadResult& result);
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
  // A status line (the bar lies beneath the panel in the panel view).
  void ShowStatus(const std::string& text);
  void ControlClick(const char* button, ControlAction action);
  void BitBtn_MapViewClick();
  void BitBtn_offline_convertClick();
  void Button_TRK_TO_RMCClick();
  // Firmware.
  void Button_fw_fileClick();
  void Button_Ymodem_TXClick();
  void Label2DragDrop();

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
  enum class Pending { None, Close, Exit };
  // Runs one handler; no handler runs inside itself. With deviceOperation
  // the handler also holds Session::operations (the console, which has no
  // typed operation); the core's operations take it themselves.
  void Run(const char* name, bool deviceOperation, const std::function<void()>& body);
  void BindEvents();
  // The connect/disconnect click itself, for Exit and the close query.
  void ConnectClickBody();
  // Whether the operation in progress may be stopped for the window to end:
  // a firmware update or a download only when the user says so (the default
  // is No).
  bool StopAllowed();
  void RequestEnd(Pending what);
  void FinishPendingEnd();
  void Exit();
  // The window's additions: the service-view toggle, Cancel, drops, the
  // hidden pages kept from becoming current.
  void SetUpWindowAdditions();
  void UpdateCancelButton();
  // The Track view and statistics panel (track_panel.cpp); shown in the
  // service view's layout beside the pages, hidden with nullptr.
  void SetUpTrackView();
  void ShowTrackPanel(QGridLayout* serviceLayout);
  void UpdateCoveredFocus();
  // The grid's position in degrees and altitude in metres (the service
  // view), or the device's units.
  void ShowReadableUnits(bool on);
  // The form's controls that do nothing, disabled with a tooltip saying so
  // (the service view), or as the form has them.
  void ShowInertControls(bool service);
  // A connect that ended without a box (the port would not open) gets one
  // that names the port and the cause.
  void ReportSilentConnectFailure(bool wasConnected, int boxesBefore);

  std::unique_ptr<Clock> clock_ = MakeSystemClock();
  QtMessagePump pump_;
  std::unique_ptr<SerialBackend> serial_ = MakeSerialBackend();
  // GPSBabel: QProcess on Linux; on Windows found beside the program, on
  // PATH or in its install folder, and started with CreateProcessW.
  std::unique_ptr<ProgramRunner> programs_ = MakeProgramRunner();
  QtDesktopOpener opener_;
  QtForm form_;
  Options options_;
  std::unique_ptr<Session> session_;
  ConsoleRoutines console_;
  std::unique_ptr<PortList> ports_;
  // The form's controls (app/main_window.ui).
  std::unique_ptr<Ui::TForm1> ui_;
  // The one-second port-list tick.
  QTimer timer1_;
  QTimer endRetry_;

  bool shown_ = false;
  bool closeAllowed_ = false;
  int handlerDepth_ = 0;
  std::set<std::string> running_;
  Pending closePending_ = Pending::None;

  bool serviceView_ = false;
  bool cancelRequested_ = false;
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

}  // namespace kelvo::app
