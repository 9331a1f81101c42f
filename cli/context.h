// What every subcommand of `kelvo` works with: the global options, the feedback,
// the platform pieces and the session built on them.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/terminal_feedback.h"
#include "cli/interrupt.h"
#include "cli/json_writer.h"
#include "platform/desktop_programs.h"
#include "ports/port_watch.h"
#include "session/session.h"
#include "platform/platform_factory.h"
#include "platform/system_clock.h"

namespace kelvo::cli {

struct GlobalOptions {
  std::string port;       // COM<n>, <n> or a device path; empty: auto-detection
  // Every --port given, in order: kelvo update takes several (a bench).
  std::vector<std::string> ports;
  std::string portFrom;   // where `port` came from: "--port" or "KELVO_PORT"
  long baud = 460800;     // one of BaudRateTable
  bool dump = false;      // show the receive dump for every command (--dump, -v)
  bool yes = false;       // answer Yes to every question
  bool quiet = false;     // -q: only results and errors
  bool json = false;      // results as JSON on standard output, the rest on standard error
};

class Context {
 public:
  // The clock and the serial ports are the system's unless given (tests run
  // the command line on a manual clock against a device in their process).
  Context(GlobalOptions options, FILE* out, FILE* err, FILE* in, Clock* clock = nullptr,
          SerialBackend* serial = nullptr);

  GlobalOptions options;
  // What the run tells a person; the session tells it too.
  TerminalFeedback feedback;

 private:
  std::unique_ptr<Clock> ownClock_;
  std::unique_ptr<SerialBackend> ownSerial_;
  // The system's ports, as the firmware update follows a device through its
  // reboot (with a serial port of a test's own: none).
  ComMapWatch portWatch_;

 public:
  Clock& clock;
  // The clock and pump of the session: a caught SIGINT or SIGTERM ends the
  // running operation at its next wait.
  InterruptWatch watch{clock};
  SerialBackend& serial;
  std::unique_ptr<ProgramRunner> programs = MakeProgramRunner();
  std::unique_ptr<DesktopOpener> opener = MakeDesktopOpener();

  Session& session();
  // The caption the window would show, naming the connected device.
  std::string caption;

  // Chooses the port (--port, KELVO_PORT or auto-detection) and from then
  // on catches SIGINT and SIGTERM (see interrupt.h). On failure prints why
  // and returns false.
  bool SelectPort();
  int portNumber = 0;
  std::string portDevice;  // the node behind the port, when known
  // A device path outside the COM map, as given: the port goes by it, to
  // the serial port and in what is printed (portNumber is then 0).
  std::string portGivenAs;
  // What the port is opened by: "COM<n>", or the path as given.
  std::string PortName() const;

  // Chooses the port and connects in `mode`; false when the device did not
  // come up (its lines and boxes are shown already, and a port left open is
  // closed). `device` then holds what the device reported.
  bool Connect(OperationMode mode);
  DeviceInfo device;
  // Disconnects when connected and ends a progress bar.
  void Disconnect();
  // Set when a port was opened but no device answered on it.
  bool deviceSilent = false;

  // Where the command's own lines go. A note (the chosen port, what to do
  // next) to `err`, not under -q.
  void Note(const std::string& line);
  // A result in words ("saved log.sbp (9600 bytes)"): to `out`, or under
  // --json, where `out` holds the document alone, to `err` as a note.
  void Result(const std::string& line);
  // What went wrong, to `err` always; the last one is the document's detail.
  void Error(const std::string& line);

  // --json: the one document of the run on `out`. The command adds its
  // members to `json` (an object, its "command" member written); the run
  // closes it with "outcome", "detail" (when it did not succeed) and "exit".
  // A command that writes a document of its own (a list) calls JsonWritten.
  JsonWriter& json();
  void JsonWritten() { jsonDone_ = true; }
  // Writes the document unless the command did; `code` is the exit code.
  void FinishJson(int code);
  std::string command;  // the command's name, for the document
  // How the command ended in the core's words ("no-answer"), when it knows
  // better than its exit code; and why, when it knows better than the last
  // error line.
  std::string outcome;
  std::string detail;
  std::string lastError;

  FILE* out;
  FILE* err;

 private:
  // Opens COM<number> at the chosen rate, sends CMD_SYNC and closes it again:
  // whether a device acknowledged, or the port would not even open.
  enum class Probed { Answered, Silent, NotOpened };
  Probed Probe(int number);
  bool AutoDetect();

  std::optional<JsonWriter> json_;
  bool jsonDone_ = false;
  std::unique_ptr<Session> session_;
};

// "COM5 (/dev/ttyACM4)"; just "COM5" when the device is not known.
std::string PortLabel(int number, const std::string& device);


// The checks of the global options, made before any command runs. A value
// that does not fit is refused whole, never narrowed to another port or rate.
// --port: the number of "<n>" or "COM<n>" (1..255), or 0 for a device path
// (a text with a '/'); nullopt when it is neither.
std::optional<int> PortOptionNumber(const std::string& text);
// --baud: the rate when the text is exactly one of BaudRateTable; otherwise
// nullopt and `why` says what is wrong.
std::optional<long> BaudOption(const std::string& text, std::string* why);

}  // namespace kelvo::cli
