#include "cli/runner.h"

#include <cstdio>

#include "cli/commands.h"
#include "cli/context.h"

namespace kelvo::cli {

int Refused(Context& ctx, const std::string& why) {
  ctx.Error("kelvo " + ctx.command + ": " + why);
  return kExitUsage;
}

int Usage(Context& ctx, const std::string& why) {
  const Command* command = FindCommand(ctx.command);
  const UsageLine usage = command != nullptr ? command->usage : UsageLine::SeeHelp;
  if (usage == UsageLine::SeeHelp) {
    ctx.Error("kelvo " + ctx.command + ": " + why + " (see kelvo " + ctx.command + " --help)");
    return kExitUsage;
  }
  Refused(ctx, why);
  if (usage == UsageLine::Synopsis) std::fprintf(ctx.err, "usage: kelvo %s\n", command->Synopsis().c_str());
  return kExitUsage;
}

int RunCommand(Context& ctx, const Command& command, const std::vector<std::string>& given) {
  Arguments args = Arguments::AsGiven(given);
  if (!command.rawArguments) {
    args = {};
    std::string why;
    if (!args.Parse(command.options, given, &why)) return Usage(ctx, why);
  }
  // A command's own --yes answers its questions as the global one does.
  if (command.FindOption("--yes") != nullptr && args.Has("--yes")) ctx.feedback.assumeYes = true;
  const Plan plan = command.run(ctx, args);
  if (plan.done()) return plan.exit();
  // Nobody at the terminal to say Yes, and no --yes: refused before the
  // device is touched.
  const std::string& yes = plan.yes() ? *plan.yes() : command.yes;
  if (!yes.empty() && !ctx.feedback.CanAnswerYes())
    return Usage(ctx, "standard input is not a terminal: give --yes to " + yes);
  if (command.needs == Needs::Port && !ctx.SelectPort()) return kExitFailed;
  if (command.needs == Needs::Device && !ctx.Connect(plan.mode())) return kExitFailed;
  const Ending end = plan.step()(ctx);
  // A command that reports after the disconnection has disconnected already.
  if (command.needs == Needs::Device) ctx.Disconnect();
  if (!end.outcome.empty()) ctx.outcome = end.outcome;
  if (!end.detail.empty()) ctx.detail = end.detail;
  return end.exit;
}

}  // namespace kelvo::cli
