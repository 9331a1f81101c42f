// kelvo console HEX...: the raw service console.
#include <cstdio>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/context.h"
#include "cli/interrupt.h"
#include "device/baud_rates.h"
#include "link/service_console.h"

namespace kelvo::cli {
namespace {

int RunConsole(Context& ctx, const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fprintf(ctx.err, "kelvo console: give at least one command line, e.g. \"A0 A2 01 00 01 01 00 B0 B3\"\n");
    return kExitUsage;
  }
  // A line the console does not take stops the run before anything is sent.
  for (const std::string& line : args) {
    if (const std::string refusal = ConsoleTextRefusal(line); !refusal.empty()) {
      ctx.form.MessageBox(refusal);
      return kExitFailed;
    }
  }
  if (!ctx.SelectPort()) return kExitFailed;
  ctx.form.showReceiveDump = true;
  Session& s = ctx.session();
  char mode[32];
  std::snprintf(mode, sizeof mode, "%ld,N,8,1", ctx.options.baud);
  const std::string name = "COM" + std::to_string(ctx.portNumber);
  s.channel.openPort = s.channel.OpenSerialPort(name, mode, s.channel.port, kRingSize, kReadBufferSize);
  if (s.channel.openPort == nullptr) {
    std::fprintf(ctx.err, "kelvo console: cannot open %s\n", name.c_str());
    return kExitFailed;
  }
  for (const std::string& line : args) {
    if (Interrupted()) break;  // Ctrl-C: no further line goes out
    TXClick(s.link, line);
  }
  std::fputs("\n", ctx.out);
  s.channel.CloseSerialPort(s.channel.openPort);
  s.channel.openPort = nullptr;
  return kExitOk;
}

}  // namespace

Command ConsoleCommand() {
  return {"console", "console HEX...",
          "Sends each argument as one raw command line of hexadecimal bytes\n"
          "(blanks, commas and x separate; other characters are skipped), with no\n"
          "framing and no handshake, then shows what comes back for about 1.4 s\n"
          "as a hex dump. A line may have at most 121 characters; a longer one\n"
          "is refused (exit 1) and nothing is sent.\n"
          "Example: kelvo console \"A0 A2 01 00 01 01 00 B0 B3\"",
          RunConsole};
}

}  // namespace kelvo::cli
