/*
 * Holds what a command's run shares: options, clock, serial backend, chosen port, session and
 * output streams. Connect has SelectPort choose the port, by probing candidates when none was
 * named, and then connects through the session, which is built on first use. Note, Result and
 * Error end a progress display before they print; under JSON output Result goes to the error
 * stream, to keep its lines out of the document. FinishJson closes that document once and falls
 * back on the last error for its detail.
 */
#include "cli/context.h"
#include "cli/quiet_session.h"

#include "ports/port_diagnosis.h"

#include <cstdio>
#include <filesystem>

#include "cli/command.h"
#include "files/ascii_text.h"
#include "device/baud_rates.h"
#include "protocol/codes.h"
#include "ports/com_map.h"
#include "ports/port_facts.h"

namespace kelvo::cli {

namespace {
// Polls of at least 1 ms a probed port has to acknowledge CMD_SYNC.
constexpr uint16_t kProbeBudget = 500;

// A probe tells nobody anything: only its answer counts.
}  // namespace

std::string PortLabel(int number, const std::string& device) {
  return PortWithDevice("COM" + std::to_string(number), device);
}

// A given clock or serial backend is used; otherwise one is made and owned here. Members are
// initialized in the order the class declares them, not in the order of this list, so ownClock_
// and ownSerial_ must be declared before clock and serial, which read them.
Context::Context(GlobalOptions opts, FILE* o, FILE* e, FILE* in, Clock* givenClock,
                 SerialBackend* givenSerial)
    : options(std::move(opts)),
      feedback(e, in),
      ownClock_(givenClock ? nullptr : MakeSystemClock()),
      ownSerial_(givenSerial ? nullptr
                             : MakeSerialBackend(ComMapResolver())),
      clock(givenClock ? *givenClock : *ownClock_),
      serial(givenSerial ? *givenSerial : *ownSerial_),
      out(o),
      err(e) {
  feedback.SetClock(&clock);
  // Read from options, since opts has been moved from by now.
  feedback.showReceiveDump = options.dump;
  feedback.assumeYes = options.yes;
  feedback.quiet = options.quiet;
}

// programs and opener are dereferenced on the first call and must be set by then. The callbacks
// capture this, so the Context must stay at its address afterwards. The port watch is passed on
// only with a backend made here, not with a given one.
Session& Context::session() {
  if (!session_) {
    session_ = std::make_unique<Session>(
        Platform{feedback, watch, watch, serial, *programs, *opener, ownSerial_ ? &portWatch_ : nullptr});
    watch.Watch(&session_->channel);
    // What the window shows of a connection in its status bar and caption.
    ConnectionDisplay& display = session_->connection.display;
    display.connecting = [this] { feedback.Status("Connecting device..."); };
    display.identified = [this](const DeviceInfo& info) { caption = ConnectedCaption(info); };
  }
  return *session_;
}

// A result of 0 means a device path, so a typed "0" must not come through as a number: it is
// refused like the rest outside 1..255. "7" gives 7, "256" gives nullopt, and a text with a slash
// that ComNumber does not recognize gives 0.
std::optional<int> PortOptionNumber(const std::string& text) {
  if (auto n = ParseInteger(text)) {
    if (*n < 1 || *n > 255) return std::nullopt;
    return static_cast<int>(*n);
  }
  if (const int n = ComNumber(text); n != 0) return n;
  if (text.find('/') != std::string::npos) return 0;
  return std::nullopt;
}

std::optional<long> BaudOption(const std::string& text, std::string* why) {
  const auto n = ParseInteger(text);
  // ParseInteger fails on overflow as well. Twenty nines are all digits, so they get past this
  // check and are told as an unsupported rate, not as something that is no number.
  if (!n && !AllDigits(text)) {
    *why = "--baud takes a number of bits per second";
    return std::nullopt;
  }
  // A number too large for any integer type is as unsupported as 12345.
  if (n) {
    for (uint32_t rate : BaudRateTable)
      if (*n == static_cast<long long>(rate)) return static_cast<long>(rate);
  }
  *why = "unsupported --baud " + text + "; one of";
  for (uint32_t rate : BaudRateTable) why->append(1, ' ').append(std::to_string(rate));
  return std::nullopt;
}

bool Context::SelectPort() {
  namespace fs = std::filesystem;
  const std::string& p = options.port;
  int number = 0;
  if (p.empty()) {
    if (!AutoDetect()) return false;
    number = portNumber;
  } else if (const auto n = PortOptionNumber(p); n && *n != 0) {
    number = *n;
    if (const auto device = ResolveComPort("COM" + std::to_string(number))) {
      std::error_code ec;
      // Follows symbolic links to name the real device; if that fails, the mapped path is shown
      // instead.
      const fs::path target = fs::canonical(*device, ec);
      portDevice = ec ? *device : target.string();
    }
  } else if (n) {
    // n is 0 here, a path. Both sides of the comparison are made canonical, so a symbolic link to
    // a mapped device still finds its COM number.
    const auto map = ReadComMap();
    std::error_code ec;
    const fs::path wanted = fs::weakly_canonical(p, ec);
    if (map) {
      for (const ComPort& c : *map) {
        if (fs::weakly_canonical(c.device, ec) == wanted) number = c.number;
      }
    }
    // A device outside the map goes by its path all the way to the port.
    if (number == 0) portGivenAs = p;
    portDevice = wanted.string();
  }
  // Text that PortOptionNumber refused took no branch above and arrives with number 0. A path
  // outside the map has 0 too, but passes because portGivenAs is set.
  if (portGivenAs.empty() && (number < 1 || number > 255)) {
    Error("kelvo: bad port '" + p + "': give COM<n>, <n> (1..255) or a device path");
    return false;
  }
  if (options.portFrom == "KELVO_PORT")
    Note("kelvo: using " + (portGivenAs.empty() ? PortLabel(number, portDevice)
                                                : PortWithDevice(portGivenAs, portDevice)) +
         " (KELVO_PORT)");
  portNumber = number;
  InstallInterruptHandlers();
  return true;
}

std::string Context::PortName() const {
  return portGivenAs.empty() ? "COM" + std::to_string(portNumber) : portGivenAs;
}

// Works on a channel and link of its own, apart from the session's. An opened port is closed again
// whether or not it answered, so that Connect can open it afresh.
Context::Probed Context::Probe(int number) {
  SilentFeedback quiet;
  SerialChannel channel(serial, watch, watch, quiet);
  PacketLink link(channel, quiet);
  const std::string mode = std::to_string(options.baud) + ",N,8,1";
  SerialPort* port = channel.OpenSerialPort("COM" + std::to_string(number), mode, channel.port,
                                            kRingSize, kReadBufferSize);
  if (port == nullptr) return Probed::NotOpened;
  channel.openPort = port;
  // Bytes that came in before the command must not be taken for its reply.
  channel.ClearReceiveRing(*port);
  link.SendCommand(port, CMD_SYNC);
  const bool answered = link.WaitForReply(port, RSP_ACK, kProbeBudget) == 0;
  channel.CloseSerialPort(port);
  channel.openPort = nullptr;
  return answered ? Probed::Answered : Probed::Silent;
}

bool Context::AutoDetect() {
  const auto map = ReadComMap();
  // Without a map the list is empty, and the search ends with the same error as when no port
  // qualifies.
  const std::vector<PortFacts> candidates =
      map ? DetectionCandidates(DescribePorts(*MakeSystemView(), *map)) : std::vector<PortFacts>{};
  if (candidates.empty()) {
    Error("kelvo: no serial port to try (ttyS ports only when named); attach the device, "
          "or give --port or KELVO_PORT");
    return false;
  }
  // A signal while probing ends the search, as it ends any wait.
  InstallInterruptHandlers();
  std::string silent;
  // A port that would not open is named with its cause, as --port names it
  // (in use by another program, permission denied, ...).
  std::vector<std::string> unusable;
  const auto interrupted = [this] {
    Error("kelvo: interrupted while looking for the device; nothing on the device was changed");
    return false;
  };
  for (const PortFacts& c : candidates) {
    if (Interrupted()) return interrupted();
    const Probed probed = Probe(c.com);
    if (probed == Probed::Answered) {
      portNumber = c.com;
      portDevice = c.device;
      Note("kelvo: using " + PortLabel(c.com, c.device) + ", the first port that answered");
      return true;
    }
    if (probed == Probed::NotOpened) {
      const std::string why = DiagnosisLine(
          DiagnoseOpenFailure(serial, *MakeSystemView(), "COM" + std::to_string(c.com), c.device));
      // With no cause to tell, the port falls through to the silent list, so a port that would not
      // open is still mentioned.
      if (!why.empty()) {
        unusable.push_back(why);
        continue;
      }
    }
    silent += (silent.empty() ? "" : ", ") + PortLabel(c.com, c.device);
  }
  // A signal during the last probe comes after the loop's last check; without this one, that port
  // would be reported as silent.
  if (Interrupted()) return interrupted();
  for (const std::string& line : unusable) Error(line);
  // Comes after the unusable ports because Error keeps its latest line in lastError, which can
  // become the document's detail.
  if (!silent.empty()) Error("kelvo: no Kelvo answered on " + silent + "; give --port or KELVO_PORT");
  return false;
}

bool Context::Connect(OperationMode mode) {
  if (!SelectPort()) return false;
  // SelectPort leaves portNumber within 1..255, which fits the cast, or at 0 with portGivenAs
  // naming the device.
  const ConnectRequest request{static_cast<uint8_t>(portNumber),
                               BaudIndexOf(static_cast<int32_t>(options.baud)), mode, portGivenAs};
  const ConnectResult result = feedback.Present(session().connection.Connect(request));
  if (result.ok()) {
    device = result.info;
    return true;
  }
  if (Interrupted()) {
    // The connection has been ended already; the run exits as interrupted.
    Disconnect();
    const std::string port =
        portGivenAs.empty() ? PortLabel(portNumber, portDevice) : PortWithDevice(portGivenAs, portDevice);
    Error("kelvo: interrupted while connecting to " + port + "; nothing on the device was changed");
    return false;
  }
  // The port opened but nothing (or not the link mode) answered on it.
  deviceSilent = result.outcome == Outcome::NoAnswer;
  Disconnect();
  return false;
}

void Context::Disconnect() {
  Session& s = session();
  // After a connect that failed there may be no connection to end; the progress display is
  // finished either way.
  if (s.connection.connected == 1) feedback.Present(s.connection.Disconnect());
  feedback.FinishProgress();
}

void Context::Note(const std::string& line) {
  if (options.quiet) return;
  feedback.FinishProgress();
  std::fprintf(err, "%s\n", line.c_str());
  std::fflush(err);
}

void Context::Result(const std::string& line) {
  if (options.json) {
    // Note obeys quiet, so with both JSON and quiet set the line is dropped.
    Note(line);
    return;
  }
  feedback.FinishProgress();
  std::fprintf(out, "%s\n", line.c_str());
  std::fflush(out);
}

// Prints even when quiet is set, unlike Note, and remembers the line for FinishJson.
void Context::Error(const std::string& line) {
  feedback.FinishProgress();
  std::fprintf(err, "%s\n", line.c_str());
  std::fflush(err);
  lastError = line;
}

JsonWriter& Context::json() {
  if (!json_) {
    // The command's name is written on the first call, so command must be set before a member is
    // added. Later calls return the same open object.
    json_.emplace();
    json_->BeginObject().Key("command").String(command);
  }
  return *json_;
}

namespace {
// The outcome of a run by its exit code, when the command gave none.
const char* OutcomeOfExit(int code) {
  switch (code) {
    case kExitOk: return "done";
    case kExitUsage: return "usage";
    case kExitNoData: return "no-data";
    default: return code > 128 ? "interrupted" : "failed";
  }
}
}  // namespace

void Context::FinishJson(int code) {
  if (!options.json || jsonDone_) return;
  JsonWriter& doc = json();
  // A signal outranks the outcome the command set: with exit code 130, "done" still becomes
  // "interrupted".
  const std::string ended = code > 128 ? "interrupted" : !outcome.empty() ? outcome : OutcomeOfExit(code);
  doc.Key("outcome").String(ended);
  if (code != kExitOk) {
    // The command's own detail comes first, then the last line given to Error, then the last box
    // feedback recorded.
    const std::string why = !detail.empty()      ? detail
                            : !lastError.empty() ? lastError
                                                 : feedback.lastBox;
    doc.Key("detail").String(why);
  }
  doc.Key("exit").Number(code).EndObject();
  // Printed directly, since Result would send it to the error stream here.
  std::fprintf(out, "%s\n", doc.Text().c_str());
  std::fflush(out);
  jsonDone_ = true;
}

}  // namespace kelvo::cli
