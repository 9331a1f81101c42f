// kelvo info, log-state, set-serial, set-user, control, selftest, battery:
// the connection and the log's state it reads, the identity writes, the
// control commands, the built-in self-test and the battery reading. The
// runner connects as the Connect button does and disconnects after; each
// runs the button's handler. The memo lines of every step go to standard
// error, the results to standard output.
#include <cstdio>
#include <optional>

#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/context.h"
#include "cli/json_writer.h"
#include "cli/runner.h"
#include "device/device_text.h"
#include "device/self_test.h"
#include "device/test_items.h"

namespace kelvo::cli {
namespace {

// Checks the arguments and returns either the outcome of Usage or a plan holding the lambda that
// prints. Bad arguments end the command here, before the connection the lambda reads from has been
// made.
Plan RunInfo(Context& ctx, const Arguments& args) {
  if (!args.Positional().empty()) return Usage(ctx, "unexpected " + args.Positional()[0]);
  const std::string modeText = args.Has("--mode") ? args.Value("--mode") : "datalink";
  OperationMode mode;
  // The mode variable has no starting value; it is safe to use below only because the two known
  // words set it and everything else returns. A new mode needs its own branch here, as well as its
  // word in InfoCommand's option and help.
  if (modeText == "datalink") {
    mode = OperationMode::DataLink;
  } else if (modeText == "test") {
    mode = OperationMode::Test;
  } else {
    return Usage(ctx, "--mode takes datalink or test");
  }
  // The lambda captures nothing and reads the context it is given when it runs, since the device
  // information does not exist yet while the arguments are checked. The mode travels on the plan
  // through InMode because it has to be known before connecting, when the lambda has not run.
  return Plan([](Context& ctx) {
           const DeviceInfo& info = ctx.device;
           // The caption the window would show now, and the log file a
           // download would propose.
           const std::string caption = ctx.caption;
           const std::string logFile = ctx.session().connection.DefaultLogFileName();
           if (ctx.options.json) {
             // The shift divides the reported capacity by 32 to get points, the same unit as
             // pointsLogged: 1048576 becomes 32768. The text form below shifts the same way, and
             // the two must stay in step. The serial is a plain number here, so 1234 stays 1234.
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
             // The strings read from the device go through DisplayText before they are printed,
             // while the JSON form hands them over as they are. The serial is padded with zeros to
             // nine digits, so 1234 prints as 000001234. The casts to unsigned long match %lu
             // whatever integer type the fields have.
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
                          static_cast<unsigned long>(info.logCapacity >> 5), caption.c_str(), logFile.c_str());
           }
           // Pushes the result out of stdio's buffer before the runner goes on to disconnect, so
           // that it is not held back behind the lines of that step.
           std::fflush(ctx.out);
           return kExitOk;
         })
      .InMode(mode);
}

// How full a log of `capacity` points is with `points`, in tenths of a
// percent rounded down (full only when it is); none without a capacity.
std::optional<uint64_t> FullTenths(uint64_t points, uint64_t capacity) {
  // A capacity of 0 would divide by zero below; the empty result lets the caller say "unknown"
  // instead of showing a made-up percentage.
  if (capacity == 0) return std::nullopt;
  // The 64-bit parameters keep the product from wrapping: in 32 bits it would overflow from
  // 4294968 points on. Integer division rounds down, so 32767 of 32768 points gives 999, shown as
  // 99.9%, and 1000 is reached only when points equals capacity. More points than capacity would
  // give more than 1000; nothing clamps it.
  return points * 1000 / capacity;
}

// log-state: the logger status the connection read.
Plan RunLogState(Context& ctx, const Arguments& args) {
  if (!args.Positional().empty()) return Usage(ctx, "unexpected " + args.Positional()[0]);
  return [](Context& ctx) {
    const uint32_t points = ctx.device.pointsLogged;
    // Capacity is turned into points before the ratio is taken. A reported value below 32 shifts
    // down to 0 and so counts as no capacity.
    const uint32_t capacity = ctx.device.logCapacity >> 5;
    const std::optional<uint64_t> tenths = FullTenths(points, capacity);
    if (ctx.options.json) {
      JsonWriter& json = ctx.json();
      json.Key("points").Number(static_cast<long long>(points)).Key("capacity").Number(static_cast<long long>(capacity));
      // The key is written first and then exactly one value, a decimal or null, so percentFull is
      // present in the document even when the capacity is unknown.
      json.Key("percentFull");
      if (tenths)
        json.Decimal(static_cast<double>(*tenths) / 10.0, 1);
      else
        json.Null();
    } else {
      // The text is put together from whole tenths, without floating point, so no rounding can
      // turn 99.9 into 100.0: 999 splits into 99 and 9, and 5 into 0 and 5, which gives 0.5%.
      const std::string full = tenths ? std::to_string(*tenths / 10) + "." + std::to_string(*tenths % 10) + "%"
                                      : "unknown (the device reports no capacity)";
      std::fprintf(ctx.out,
                   "Points logged:  %lu\n"
                   "Maximum points: %lu\n"
                   "Log full:       %s\n",
                   static_cast<unsigned long>(points), static_cast<unsigned long>(capacity), full.c_str());
    }
    std::fflush(ctx.out);
    return kExitOk;
  };
}

// set-serial and set-user: the value is checked before anything is opened,
// then written.
Plan RunSetSerial(Context& ctx, const Arguments& args) {
  if (args.Positional().size() != 1) return Usage(ctx, "give one value");
  std::string why;
  const auto number = SerialNumberArgument(args.Positional()[0], &why);
  if (!number) return Refused(ctx, why);
  // The number is copied out of the optional into the lambda, because the plan outlives this
  // function's locals. The return type is spelled out so that the write's result is converted to
  // the Ending a plan gives back.
  return [number = *number](Context& ctx) -> Ending {
    // The value goes into the document before the write is tried, so a failed write still names
    // the serial it was meant to set.
    if (ctx.options.json) ctx.json().Key("serial").Number(static_cast<long long>(number));
    return ctx.feedback.Present(ctx.session().deviceSettings.WriteSerialNumber(number));
  };
}

Plan RunSetUser(Context& ctx, const Arguments& args) {
  if (args.Positional().size() != 1) return Usage(ctx, "give one value");
  std::string why;
  const auto name = UserNameArgument(args.Positional()[0], &why);
  if (!name) return Refused(ctx, why);
  // The lambda owns its copy of the name as UserNameArgument returned it, not as typed, so the
  // document and the device get the same text.
  return [name = *name](Context& ctx) -> Ending {
    if (ctx.options.json) ctx.json().Key("user").String(name);
    return ctx.feedback.Present(ctx.session().deviceSettings.WriteUserName(name));
  };
}

// Ties a word of the command line to the action it sends.
struct ControlName {
  const char* name;
  ControlAction action;
};

// The words accepted by RunControl. ControlCommand spells them again in its arguments and its word
// list, so an action added here has to be added there too.
constexpr ControlName kActions[] = {
    {"nmea-on", ControlAction::EnableNmea},   {"nmea-off", ControlAction::DisableNmea},
    {"gps-on", ControlAction::GpsPowerOn},    {"gps-off", ControlAction::GpsPowerOff},
    {"cold-start", ControlAction::ColdStart}, {"reboot", ControlAction::Reboot},
    {"debug-on", ControlAction::DebugFlagOn},
};

Plan RunControl(Context& ctx, const Arguments& args) {
  if (args.Positional().size() != 1) return Usage(ctx, "give one action");
  const std::string& action = args.Positional()[0];
  // A pointer into the constant table marks the match, and null means none was found. The table
  // has static storage, so the plan can keep the pointer after this function returns. The
  // comparison is exact: "GPS-ON" does not match gps-on.
  const ControlName* chosen = nullptr;
  for (const ControlName& a : kActions)
    if (action == a.name) chosen = &a;
  if (chosen == nullptr) return Usage(ctx, "unknown action " + action);
  // Reboot and cold start disconnect on their own.
  return [chosen](Context& ctx) -> Ending {
    if (ctx.options.json) ctx.json().Key("action").String(chosen->name);
    return ctx.feedback.Present(ctx.session().deviceSettings.RunControl(chosen->action));
  };
}

Plan RunBattery(Context& ctx, const Arguments& args) {
  if (!args.Positional().empty()) return Usage(ctx, "unexpected " + args.Positional()[0]);
  return [](Context& ctx) -> Ending {
    // Present passes the result through after showing it, so the same value supplies the reading
    // here and the command's ending below.
    const BatteryResult result = ctx.feedback.Present(ctx.session().selfTest.ReadBattery());
    // Tests whether a reading came, not its value: a battery value of 0 is still printed. Without
    // a reading the JSON document gets no battery key at all, unlike the self-test's, which writes
    // null.
    if (result.battery) {
      if (ctx.options.json)
        ctx.json().Key("battery").Number(static_cast<long long>(*result.battery));
      else
        std::fprintf(ctx.out, "Battery: %u\n", static_cast<unsigned>(*result.battery));
      std::fflush(ctx.out);
    } else if (result.outcome != Outcome::NoPort && result.outcome != Outcome::Refused) {
      // The detail is added for the failures other than NoPort and Refused; those two end the
      // command without this extra line.
      ctx.Error("kelvo battery: " + result.detail);
    }
    return result;
  };
}

// Eight digits with leading zeros, so masks line up and compare easily: 5 becomes 0x00000005. That
// is ten characters and the terminator, which fits the 16-byte buffer.
std::string Hex32(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// The self-test of the chosen items, its rows or document, and why it did
// not pass.
int SelfTestRun(Context& ctx, const std::vector<const TestItem*>& chosen) {
  TestMask mask = 0;
  // Items that share a test bit merge into one here, and an item without a bit adds nothing to the
  // mask, so the mask alone cannot tell which items were chosen. That is why the rows below walk
  // the chosen list instead.
  for (const TestItem* t : chosen) mask |= TestItemBit(t->tag);
  const SelfTestResult run = ctx.feedback.Present(ctx.session().selfTest.RunSelfTest(mask));
  // Gives one of three answers: null for an item with no test bit, otherwise pass or fail from the
  // pass mask. The zero check must come first, or an item without a bit would read as failed.
  // Items sharing a bit get the same verdict. The answer means something only once a result was
  // received, so the callers below check that first.
  auto verdictOf = [&](const TestItem* t) -> const char* {
    const uint32_t bit = TestItemBit(t->tag);
    return bit == 0 ? nullptr : (run.passed & bit) != 0 ? "pass" : "fail";
  };
  // A run that never started writes no rows and no document keys here; what remains of it is the
  // failed exit code.
  if (run.started && ctx.options.json) {
    JsonWriter& json = ctx.json();
    json.Key("mask").String(Hex32(run.requested)).Key("answered").Bool(run.resultReceived);
    // Without an answer from the device, passMask, items and battery are left out rather than
    // filled with zeros that would look like failures; mask, answered and passed are still
    // written.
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
    // Taken from the verdict of the run and not counted from the rows, so it agrees with the exit
    // code at the end, which tests the same value.
    json.Key("passed").Bool(run.verdict == VerdictPassed);
  } else if (run.started) {
    std::fprintf(ctx.out, "Test mask sent: %s\n", Hex32(run.requested).c_str());
    if (run.resultReceived) {
      std::fprintf(ctx.out, "Pass mask:      %s\n", Hex32(run.passed).c_str());
      for (const TestItem* t : chosen) {
        const char* verdict = verdictOf(t);
        // The fixed widths line up the short name, the caption and the verdict. Looking at the
        // first letter is enough to choose the word, as verdictOf returns only "pass" or "fail"
        // when it is not null.
        std::fprintf(ctx.out, "%-9s%-16s%s\n", t->shortName, t->caption,
                     verdict == nullptr ? "NOT TESTED (no test bit)"
                     : verdict[0] == 'p' ? "PASS"
                                         : "FAIL");
      }
      const std::string battery = run.battery ? std::to_string(*run.battery) : kBatteryNotMeasured;
      std::fprintf(ctx.out, "Battery:        %s\n", battery.c_str());
    }
    // The rows leave the buffer before the reason is written to standard error, so they come first
    // when both streams show on one terminal.
    std::fflush(ctx.out);
  }
  // Why a run with a result did not pass, on standard error (the rows say
  // which items, this says what decided it) and as the document's detail.
  if (run.started && run.resultReceived && run.verdict != VerdictPassed) {
    // Only items that read "fail" are gathered; one without a test bit has a null verdict and is
    // not blamed.
    std::string failed;
    for (const TestItem* t : chosen)
      if (const char* verdict = verdictOf(t); verdict != nullptr && verdict[0] == 'f')
        failed += (failed.empty() ? "" : ", ") + std::string(t->shortName);
    std::string why = failed.empty() ? "" : "failed: " + failed;
    // A missing reading counts as a reason only when the battery bit was among those requested.
    // With gps failed as well, the text becomes "failed: gps; the battery was asked for but no
    // reading came".
    if (!run.battery && (run.requested & kBatteryItemBit) != 0)
      why += (why.empty() ? "" : "; ") + std::string("the battery was asked for but no reading came");
    // When neither a failed item nor a missing reading explains the verdict, the run's own detail
    // is used.
    if (why.empty()) why = run.detail;
    ctx.Error("kelvo selftest: " + why);
    ctx.detail = why;
  }
  return run.verdict == VerdictPassed ? kExitOk : kExitFailed;
}

// Turns the choice of items into a list of pointers and leaves the run itself to SelfTestRun. An
// unknown list is a usage error, found before the plan is made.
Plan RunSelftest(Context& ctx, const Arguments& args) {
  if (!args.Positional().empty()) return Usage(ctx, "unexpected " + args.Positional()[0]);
  // The items asked for: the form's ticks, or the list.
  std::vector<const TestItem*> chosen;
  if (args.Has("--items")) {
    std::string why;
    auto items = TestItemsArgument(args.Value("--items"), &why);
    if (!items) return Usage(ctx, why);
    chosen = std::move(*items);
  } else {
    // Loops by reference so that the pointers kept lead into the table itself; a loop over copies
    // would leave them dangling.
    for (const TestItem& t : kTestItems)
      if (t.tickedAtStart) chosen.push_back(&t);
  }
  // The list is copied into the plan, but it holds pointers only, so the items they lead to must
  // outlive the run.
  return [chosen](Context& ctx) { return SelfTestRun(ctx, chosen); };
}

// Joins the table's short names with the separator between them and none at the ends.
// SelftestCommand builds the choices of --items from it, so those follow the table; the list in
// its help text is written by hand and must be kept up.
std::string TestItemNames(const char* separator) {
  std::string names;
  for (const TestItem& t : kTestItems) names += std::string(names.empty() ? "" : separator) + t.shortName;
  return names;
}

}  // namespace

// The json entries describe the keys RunInfo writes; a key renamed or added there has to be
// changed here as well.
Command InfoCommand() {
  return {
      .name = "info",
      .arguments = "[--mode datalink|test]",
      .help = "Connects (Data Link mode by default; Test mode does not need the device\n"
              "to acknowledge the link mode), reads the firmware version and logger\n"
              "status, prints the device information and disconnects. With --json: one\n"
              "object with port, firmware, serial (a number), user, points, capacity,\n"
              "caption and logFile.",
      .options = {{.name = "--mode", .value = "datalink|test", .values = Values::Choices("datalink test")}},
      .json = {{"port", "the port, COM<n>"},
               {"firmware", "the firmware version"},
               {"serial", "the serial number, a number"},
               {"user", "the user name"},
               {"points", "the points logged"},
               {"capacity", "the maximum points the log holds"},
               {"caption", "the caption the window would show"},
               {"logFile", "the log file name a download would propose"}},
      .needs = Needs::Device,
      .run = RunInfo,
  };
}

Command LogStateCommand() {
  return {
      .name = "log-state",
      .help = "Connects in Data Link mode and prints the state of the device's log from the\n"
              "logger status the connection reads: the points logged, the maximum points and\n"
              "how full the log is, in percent rounded down to a tenth (unknown when the\n"
              "device reports no capacity). With --json: one object with points, capacity\n"
              "and percentFull.",
      .json = {{"points", "the points logged"},
               {"capacity", "the maximum points the log holds"},
               {"percentFull", "how full the log is, in percent rounded down to a tenth; null when the device "
                               "reports no capacity"}},
      .needs = Needs::Device,
      .run = RunLogState,
  };
}

// The upper limit of nine digits matches the nine-digit padding with which info prints the serial.
Command SetSerialCommand() {
  return {
      .name = "set-serial",
      .arguments = "NUMBER",
      .help = "Writes the device's serial number (0..999999999; blanks are removed)\n"
              "and checks the device's echo. Another value is a usage error (exit 2)\n"
              "found before the port is opened.",
      .manual = "A value that is not 1 to 9 digits is such a usage error.",
      .json = {{"serial", "the serial number written"}},
      .needs = Needs::Device,
      .run = RunSetSerial,
  };
}

Command SetUserCommand() {
  return {
      .name = "set-user",
      .arguments = "NAME",
      .help = "Writes the device's user name (1 to 15 printable ASCII characters;\n"
              "blanks are removed) and checks the device's echo. Another name is a\n"
              "usage error (exit 2) found before the port is opened.",
      .json = {{"user", "the user name written"}},
      .needs = Needs::Device,
      .run = RunSetUser,
  };
}

Command ControlCommand() {
  return {
      .name = "control",
      .arguments = "nmea-on|nmea-off|gps-on|gps-off|cold-start|reboot|debug-on",
      .help = "Sends one control command and waits for its acknowledgement:",
      .words = {{{"nmea-on", "nmea-off"}, "route the GPS receiver's NMEA output to the USB port"},
                {{"gps-on", "gps-off"}, "GPS receiver power"},
                {{"cold-start"}, "NMEA on, then a GPS cold start; the port is freed"},
                {{"reboot"}, "reboot the device"},
                {{"debug-on"}, "set the link debug flag"}},
      .manual = "nmea-off stops the NMEA output again.",
      .json = {{"action", "the action sent"}},
      .needs = Needs::Device,
      .run = RunControl,
  };
}

// The value has no unit or scale applied: RunBattery prints the number just as ReadBattery
// returned it.
Command BatteryCommand() {
  return {
      .name = "battery",
      .help = "Reads the device's battery value (the self-test's battery query, without a\n"
              "test run) and prints it as the device sends it, in decimal; exit 1 when no\n"
              "reading comes. With --json: one object with battery (a number).",
      .json = {{"battery", "the battery value as the device sends it, a number"}},
      .needs = Needs::Device,
      .run = RunBattery,
  };
}

Command SelftestCommand() {
  return {
      .name = "selftest",
      .arguments = "[--items LIST]",
      .help = "Runs the device's built-in self-test. LIST: comma-separated items of\n"
              "rtc,sfm,msensor,gsensor,gyro,battery,gps,ant,hrm,buzzer,lcd,vibrator,ttff,keys\n"
              "(default rtc,sfm,msensor,gsensor,battery). sfm and msensor share one test bit;\n"
              "ttff has none. Prints the mask sent, the pass mask, PASS/FAIL per item and\n"
              "the battery reading; exit 1 unless every requested item passed. With --json:\n"
              "one object with mask, answered, passMask, items (item, caption and result:\n"
              "pass, fail or not-tested), battery (null when not measured) and passed.\n"
              "A battery reading that does not come is \"not measured\"; it fails the run\n"
              "only when the battery item was asked for. A run that does not pass says why\n"
              "on standard error.",
      .options = {{.name = "--items", .value = "LIST", .values = Values::ListOf(TestItemNames(" "))}},
      .json = {{"mask", "the test mask sent, in hex (0x...)"},
               {"answered", "whether the device sent its result"},
               {"passMask", "the pass mask the device sent, in hex (when it answered)"},
               {"items", "one object per item asked for: item, caption and result (pass, fail or not-tested)"},
               {"battery", "the battery reading, null when not measured"},
               {"passed", "whether every requested item passed"}},
      .needs = Needs::Device,
      .run = RunSelftest,
  };
}

}  // namespace kelvo::cli
