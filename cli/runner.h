// The run of one entry of the table: its options parsed, the usage errors
// told as the entry tells them, a question refused where nobody can answer
// it, the port chosen or the device connected (and disconnected after), and
// the outcome and detail of the document set from how the work ended.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"

namespace kelvo::cli {

// Runs `command` with the arguments after its name; the exit code.
int RunCommand(Context& ctx, const Command& command, const std::vector<std::string>& args);

// A usage error of the running command: "kelvo NAME: WHY", then what its
// entry adds (see UsageLine); the usage exit code.
int Usage(Context& ctx, const std::string& why);
// A value the command will not take: "kelvo NAME: WHY" alone; the usage exit
// code.
int Refused(Context& ctx, const std::string& why);

}  // namespace kelvo::cli
