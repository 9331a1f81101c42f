// kelvo console HEX...: the raw service console.
#include <cstdio>

#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/context.h"
#include "cli/interrupt.h"
#include "cli/runner.h"
#include "device/baud_rates.h"
#include "protocol/service_console.h"

namespace kelvo::cli {
namespace {

// The lines sent on the chosen port, and what came back.
int ConsoleRun(Context& ctx, const std::vector<std::string>& args, const std::vector<std::vector<uint8_t>>& lines) {
  // The replies are the result: on standard output, or in the document.
  std::string received;
  ctx.feedback.showReceiveDump = true;
  if (ctx.options.json)
    ctx.feedback.capture = &received;
  else
    ctx.feedback.DumpTo(ctx.out);
  Session& s = ctx.session();
  char mode[32];
  std::snprintf(mode, sizeof mode, "%ld,N,8,1", ctx.options.baud);
  const std::string name = ctx.PortName();
  s.channel.openPort = s.channel.OpenSerialPort(name, mode, s.channel.port, kRingSize, kReadBufferSize);
  if (s.channel.openPort == nullptr) {
    ctx.Error("kelvo console: cannot open " + name);
    return kExitFailed;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    if (Interrupted()) break;  // Ctrl-C: no further line goes out
    if (ctx.options.dump) std::fprintf(ctx.err, "sent: %s\n", ConsoleHexText(lines[i]).c_str());
    ctx.feedback.Present(SendConsoleBytes(s.link, args[i], lines[i]));
  }
  ctx.feedback.EndDumpLine();
  ctx.feedback.capture = nullptr;
  if (ctx.options.json) {
    JsonWriter& json = ctx.json();
    json.Key("sent").BeginArray();
    for (const auto& bytes : lines) json.String(ConsoleHexText(bytes));
    json.EndArray().Key("received").String(received);
  }
  s.channel.CloseSerialPort(s.channel.openPort);
  s.channel.openPort = nullptr;
  return kExitOk;
}

Plan RunConsole(Context& ctx, const Arguments& given) {
  const std::vector<std::string>& args = given.Positional();
  if (args.empty()) {
    ctx.Error("kelvo console: give at least one command line, e.g. \"A0 A2 01 00 01 01 00 B0 B3\"");
    return kExitUsage;
  }
  // A line the console does not take stops the run before anything is sent.
  for (const std::string& line : args) {
    if (const std::string refusal = ConsoleTextRefusal(line); !refusal.empty()) {
      ctx.feedback.Box(refusal);
      return kExitFailed;
    }
  }
  // Only what is plainly a hex byte is sent: a typo must not become other bytes.
  std::vector<std::vector<uint8_t>> lines;
  for (const std::string& line : args) {
    std::string why;
    auto bytes = ConsoleBytesArgument(line, &why);
    if (!bytes) {
      ctx.Error("kelvo console: " + why);
      return kExitUsage;
    }
    lines.push_back(std::move(*bytes));
  }
  return [args, lines](Context& ctx) { return ConsoleRun(ctx, args, lines); };
}

}  // namespace

Command ConsoleCommand() {
  return {
      .name = "console",
      .arguments = "HEX...",
      .help = "Sends each argument as one raw command line of hexadecimal bytes\n"
              "(pairs of hex digits such as A0 or 0xA0, separated by blanks or commas),\n"
              "with no framing and no handshake, then shows what comes back for about\n"
              "1.4 s as a hex dump. Anything that is not a hex byte is refused (exit 2,\n"
              "naming it) and nothing is sent. A line may have at most 121 characters;\n"
              "a longer one is refused (exit 1). -v prints the bytes sent.\n"
              "Example: kelvo console \"A0 A2 01 00 01 01 00 B0 B3\"",
      .manual = "A word of pairs may hold several bytes (A0A2); 0x takes one byte (0xA0). A\n"
                "lone digit, a letter that is no hex digit or a 0x word that is not one byte\n"
                "is not a hex byte.\n"
                "\n"
                "Standard output shows each line as typed (T:), the bytes sent (TX:) and\n"
                "the device's bytes as they came.",
      .json = {{"sent", "the bytes of each line, in hex"},
               {"received", "only the device's bytes, in hex as the text shows them"}},
      .needs = Needs::Port,
      // Every argument is a line of bytes, whatever it starts with.
      .rawArguments = true,
      .run = RunConsole,
  };
}

}  // namespace kelvo::cli
