// kelvo info, set-serial, set-user, control, selftest, battery: the
// connection, the identity writes, the control commands, the built-in
// self-test and the battery reading. Each
// connects as the Connect button does, runs the button's handler and
// disconnects; the memo lines of every step go to standard error, the
// results to standard output.
#include <cstdio>

#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/commands.h"
#include "cli/context.h"
#include "cli/json_writer.h"
#include "device/device_text.h"
#include "device/self_test.h"
#include "device/test_items.h"

namespace kelvo::cli {
namespace {

int RunInfo(Context& ctx, const std::vector<std::string>& args) {
  std::string modeText = "datalink";
  ArgParser parser;
  parser.Option("--mode", &modeText);
  if (!parser.Parse(args)) return Usage(ctx, "info", parser.Error());
  if (!parser.Positional().empty()) return Usage(ctx, "info", "unexpected " + parser.Positional()[0]);
  OperationMode mode;
  if (modeText == "datalink") {
    mode = OperationMode::DataLink;
  } else if (modeText == "test") {
    mode = OperationMode::Test;
  } else {
    return Usage(ctx, "info", "--mode takes datalink or test");
  }
  if (!ctx.Connect(mode)) return kExitFailed;
  const DeviceInfo& info = ctx.device;
  // The caption the window would show now, and the log file a download
  // would propose.
  const std::string caption = ctx.caption;
  const std::string logFile = ctx.session().connection.DefaultLogFileName();
  if (ctx.options.json) {
    ctx.json()
        .Key("port").String(ctx.PortName())
        .Key("firmware").String(info.firmwareVersion)
        .Key("serial").Number(static_cast<long long>(info.serialNumber))
        .Key("user").String(info.userName)
        .Key("points").Number(static_cast<long long>(info.pointsLogged))
        .Key("capacity").Number(static_cast<long long>(info.logCapacity >> 5))
        .Key("caption").String(caption)
        .Key("logFile").String(logFile);
  } else {
    std::fprintf(ctx.out,
                 "Firmware version: %s\n"
                 "Serial number:    %09lu\n"
                 "User name:        %s\n"
                 "Points logged:    %lu\n"
                 "Maximum points:   %lu\n"
                 "Window caption:   %s\n"
                 "Log file name:    %s\n",
                 DisplayText(info.firmwareVersion).c_str(), static_cast<unsigned long>(info.serialNumber),
                 DisplayText(info.userName).c_str(), static_cast<unsigned long>(info.pointsLogged),
                 static_cast<unsigned long>(info.logCapacity >> 5), caption.c_str(),
                 logFile.c_str());
  }
  std::fflush(ctx.out);
  ctx.Disconnect();
  return kExitOk;
}

// A value the device would not take: the reason on a line of its own.
int Refused(Context& ctx, const char* command, const std::string& why) {
  ctx.Error("kelvo " + std::string(command) + ": " + why);
  return kExitUsage;
}

// The exit code of a write, control command or reading; its outcome in the
// JSON document.
int ExitFor(Context& ctx, const OperationResult& result) {
  ctx.outcome = OutcomeName(result.outcome);
  if (!result.ok() && !result.detail.empty()) ctx.detail = result.detail;
  switch (result.outcome) {
    case Outcome::Done: return kExitOk;
    case Outcome::Refused: return kExitUsage;
    default: return kExitFailed;
  }
}

// set-serial and set-user: the value is checked before anything is opened,
// then written.
int RunSetSerial(Context& ctx, const std::vector<std::string>& args) {
  ArgParser parser;
  if (!parser.Parse(args)) return Usage(ctx, "set-serial", parser.Error());
  if (parser.Positional().size() != 1) return Usage(ctx, "set-serial", "give one value");
  std::string why;
  const auto number = SerialNumberArgument(parser.Positional()[0], &why);
  if (!number) return Refused(ctx, "set-serial", why);
  if (!ctx.Connect(OperationMode::DataLink)) return kExitFailed;
  if (ctx.options.json) ctx.json().Key("serial").Number(static_cast<long long>(*number));
  const SettingResult result = ctx.feedback.Present(ctx.session().deviceSettings.WriteSerialNumber(*number));
  ctx.Disconnect();
  return ExitFor(ctx, result);
}

int RunSetUser(Context& ctx, const std::vector<std::string>& args) {
  ArgParser parser;
  if (!parser.Parse(args)) return Usage(ctx, "set-user", parser.Error());
  if (parser.Positional().size() != 1) return Usage(ctx, "set-user", "give one value");
  std::string why;
  const auto name = UserNameArgument(parser.Positional()[0], &why);
  if (!name) return Refused(ctx, "set-user", why);
  if (!ctx.Connect(OperationMode::DataLink)) return kExitFailed;
  if (ctx.options.json) ctx.json().Key("user").String(*name);
  const SettingResult result = ctx.feedback.Present(ctx.session().deviceSettings.WriteUserName(*name));
  ctx.Disconnect();
  return ExitFor(ctx, result);
}

struct ControlName {
  const char* name;
  ControlAction action;
};

int RunControl(Context& ctx, const std::vector<std::string>& args) {
  static const ControlName kActions[] = {
      {"nmea-on", ControlAction::EnableNmea},   {"nmea-off", ControlAction::DisableNmea},
      {"gps-on", ControlAction::GpsPowerOn},    {"gps-off", ControlAction::GpsPowerOff},
      {"cold-start", ControlAction::ColdStart}, {"reboot", ControlAction::Reboot},
      {"debug-on", ControlAction::DebugFlagOn},
  };
  ArgParser parser;
  if (!parser.Parse(args)) return Usage(ctx, "control", parser.Error());
  if (parser.Positional().size() != 1) return Usage(ctx, "control", "give one action");
  const std::string& action = parser.Positional()[0];
  const ControlName* chosen = nullptr;
  for (const ControlName& a : kActions)
    if (action == a.name) chosen = &a;
  if (chosen == nullptr) return Usage(ctx, "control", "unknown action " + action);

  if (!ctx.Connect(OperationMode::DataLink)) return kExitFailed;
  if (ctx.options.json) ctx.json().Key("action").String(chosen->name);
  const SettingResult result = ctx.feedback.Present(ctx.session().deviceSettings.RunControl(chosen->action));
  ctx.Disconnect();  // reboot and cold start have disconnected already
  return ExitFor(ctx, result);
}

int RunBattery(Context& ctx, const std::vector<std::string>& args) {
  ArgParser parser;
  if (!parser.Parse(args)) return Usage(ctx, "battery", parser.Error());
  if (!parser.Positional().empty()) return Usage(ctx, "battery", "unexpected " + parser.Positional()[0]);
  if (!ctx.Connect(OperationMode::DataLink)) return kExitFailed;
  const BatteryResult result = ctx.feedback.Present(ctx.session().selfTest.ReadBattery());
  if (result.battery) {
    if (ctx.options.json)
      ctx.json().Key("battery").Number(static_cast<long long>(*result.battery));
    else
      std::fprintf(ctx.out, "Battery: %u\n", static_cast<unsigned>(*result.battery));
    std::fflush(ctx.out);
  } else if (result.outcome != Outcome::NoPort && result.outcome != Outcome::Refused) {
    ctx.Error("kelvo battery: " + result.detail);
  }
  ctx.Disconnect();
  return ExitFor(ctx, result);
}

std::string Hex32(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

int RunSelftest(Context& ctx, const std::vector<std::string>& args) {
  std::string itemsText;
  bool itemsGiven = false;
  ArgParser parser;
  parser.Option("--items", &itemsText);
  if (!parser.Parse(args)) return Usage(ctx, "selftest", parser.Error());
  if (!parser.Positional().empty())
    return Usage(ctx, "selftest", "unexpected " + parser.Positional()[0]);
  for (const std::string& a : args)
    if (a.rfind("--items", 0) == 0) itemsGiven = true;

  // The items asked for: the form's ticks, or the list.
  std::vector<const TestItem*> chosen;
  if (itemsGiven) {
    std::string why;
    auto items = TestItemsArgument(itemsText, &why);
    if (!items) return Usage(ctx, "selftest", why);
    chosen = std::move(*items);
  } else {
    for (const TestItem& t : kTestItems)
      if (t.tickedAtStart) chosen.push_back(&t);
  }

  if (!ctx.Connect(OperationMode::DataLink)) return kExitFailed;
  TestMask mask = 0;
  for (const TestItem* t : chosen) mask |= TestItemBit(t->tag);
  const SelfTestResult run = ctx.feedback.Present(ctx.session().selfTest.RunSelfTest(mask));
  auto verdictOf = [&](const TestItem* t) -> const char* {
    const uint32_t bit = TestItemBit(t->tag);
    return bit == 0 ? nullptr : (run.passed & bit) != 0 ? "pass" : "fail";
  };
  if (run.started && ctx.options.json) {
    JsonWriter& json = ctx.json();
    json.Key("mask").String(Hex32(run.requested)).Key("answered").Bool(run.resultReceived);
    if (run.resultReceived) {
      json.Key("passMask").String(Hex32(run.passed)).Key("items").BeginArray();
      for (const TestItem* t : chosen) {
        const char* verdict = verdictOf(t);
        json.BeginObject().Key("item").String(t->shortName).Key("caption").String(t->caption);
        json.Key("result").String(verdict == nullptr ? "not-tested" : verdict).EndObject();
      }
      json.EndArray().Key("battery");
      if (run.battery)
        json.Number(static_cast<long long>(*run.battery));
      else
        json.Null();
    }
    json.Key("passed").Bool(run.verdict == VerdictPassed);
  } else if (run.started) {
    std::fprintf(ctx.out, "Test mask sent: %s\n", Hex32(run.requested).c_str());
    if (run.resultReceived) {
      std::fprintf(ctx.out, "Pass mask:      %s\n", Hex32(run.passed).c_str());
      for (const TestItem* t : chosen) {
        const char* verdict = verdictOf(t);
        std::fprintf(ctx.out, "%-9s%-16s%s\n", t->shortName, t->caption,
                     verdict == nullptr ? "NOT TESTED (no test bit)"
                     : verdict[0] == 'p' ? "PASS"
                                         : "FAIL");
      }
      const std::string battery = run.battery ? std::to_string(*run.battery) : kBatteryNotMeasured;
      std::fprintf(ctx.out, "Battery:        %s\n", battery.c_str());
    }
    std::fflush(ctx.out);
  }
  // Why a run with a result did not pass, on standard error (the rows say
  // which items, this says what decided it) and as the document's detail.
  if (run.started && run.resultReceived && run.verdict != VerdictPassed) {
    std::string failed;
    for (const TestItem* t : chosen)
      if (const char* verdict = verdictOf(t); verdict != nullptr && verdict[0] == 'f')
        failed += (failed.empty() ? "" : ", ") + std::string(t->shortName);
    std::string why = failed.empty() ? "" : "failed: " + failed;
    if (!run.battery && (run.requested & kBatteryItemBit) != 0)
      why += (why.empty() ? "" : "; ") + std::string("the battery was asked for but no reading came");
    if (why.empty()) why = run.detail;
    ctx.Error("kelvo selftest: " + why);
    ctx.detail = why;
  }
  ctx.Disconnect();
  return run.verdict == VerdictPassed ? kExitOk : kExitFailed;
}

}  // namespace

Command InfoCommand() {
  return {"info", "info [--mode datalink|test]",
          "Connects (Data Link mode by default; Test mode does not need the device\n"
          "to acknowledge the link mode), reads the firmware version and logger\n"
          "status, prints the device information and disconnects. With --json: one\n"
          "object with port, firmware, serial (a number), user, points, capacity,\n"
          "caption and logFile.",
          RunInfo};
}

Command SetSerialCommand() {
  return {"set-serial", "set-serial NUMBER",
          "Writes the device's serial number (0..999999999; blanks are removed)\n"
          "and checks the device's echo. Another value is a usage error (exit 2)\n"
          "found before the port is opened.",
          RunSetSerial};
}

Command SetUserCommand() {
  return {"set-user", "set-user NAME",
          "Writes the device's user name (1 to 15 printable ASCII characters;\n"
          "blanks are removed) and checks the device's echo. Another name is a\n"
          "usage error (exit 2) found before the port is opened.",
          RunSetUser};
}

Command ControlCommand() {
  return {"control", "control nmea-on|nmea-off|gps-on|gps-off|cold-start|reboot|debug-on",
          "Sends one control command and waits for its acknowledgement:\n"
          "  nmea-on/nmea-off  route the GPS receiver's NMEA output to the USB port\n"
          "  gps-on/gps-off    GPS receiver power\n"
          "  cold-start        NMEA on, then a GPS cold start; the port is freed\n"
          "  reboot            reboot the device\n"
          "  debug-on          set the link debug flag",
          RunControl};
}

Command BatteryCommand() {
  return {"battery", "battery",
          "Reads the device's battery value (the self-test's battery query, without a\n"
          "test run) and prints it as the device sends it, in decimal; exit 1 when no\n"
          "reading comes. With --json: one object with battery (a number).",
          RunBattery};
}

Command SelftestCommand() {
  return {"selftest", "selftest [--items LIST]",
          "Runs the device's built-in self-test. LIST: comma-separated items of\n"
          "rtc,sfm,msensor,gsensor,gyro,battery,gps,ant,hrm,buzzer,lcd,vibrator,ttff,keys\n"
          "(default rtc,sfm,msensor,gsensor,battery). sfm and msensor share one test bit;\n"
          "ttff has none. Prints the mask sent, the pass mask, PASS/FAIL per item and\n"
          "the battery reading; exit 1 unless every requested item passed. With --json:\n"
          "one object with mask, answered, passMask, items (item, caption and result:\n"
          "pass, fail or not-tested), battery (null when not measured) and passed.\n"
          "A battery reading that does not come is \"not measured\"; it fails the run\n"
          "only when the battery item was asked for. A run that does not pass says why\n"
          "on standard error.",
          RunSelftest};
}

}  // namespace kelvo::cli
