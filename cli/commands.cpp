#include "cli/commands.h"

namespace kelvo::cli {

// The entries, each made in the cmd_*.cpp file of its group.
Command PortsCommand();
Command DoctorCommand();  // POSIX only: it reads /proc, /sys and the groups
Command InfoCommand();
Command LogStateCommand();
Command DownloadCommand();
Command ClearCommand();
Command ConvertCommand();
Command ShowCommand();
Command StatsCommand();
Command PlotCommand();
Command UpdateCommand();
Command SetSerialCommand();
Command SetUserCommand();
Command ControlCommand();
Command SelftestCommand();
Command BatteryCommand();
Command TrkCommand();
Command TrkToRmcCommand();
Command ConsoleCommand();

const std::vector<Command>& Commands() {
  // What a user needs first comes first: find the port (and what is in its
  // way), look at the device, fetch and convert the log; then the firmware,
  // the identity and the service commands; the raw console last.
  static const std::vector<Command> table = {
      PortsCommand(),
#ifndef _WIN32
      DoctorCommand(),
#endif
      InfoCommand(),
      LogStateCommand(),
      DownloadCommand(),
      ClearCommand(),
      ConvertCommand(),
      ShowCommand(),
      StatsCommand(),
      PlotCommand(),
      UpdateCommand(),
      SetSerialCommand(),
      SetUserCommand(),
      ControlCommand(),
      SelftestCommand(),
      BatteryCommand(),
      TrkCommand(),
      TrkToRmcCommand(),
      ConsoleCommand(),
  };
  return table;
}

const Command* FindCommand(const std::string& name) {
  for (const Command& c : Commands())
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace kelvo::cli
