// The bash completion of kelvo, written from the table of commands: the
// template (cmake/packaging/completion/kelvo.in) holds the script; its marks
// become the lists it offers:
//   @COMMANDS@         the commands' names
//   @GLOBAL_OPTIONS@   the global options
//   @BAUD_RATES@       the rates --baud takes
//   @OPTION_VALUES@    per command, what the value of each option completes to
//   @COMMAND_OPTIONS@  per command, its options
//   @ARGUMENTS@        per command, what its other arguments complete to
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/usage.h"

namespace kelvo::cli {

std::string CompletionScript(const std::string& script, const std::vector<Command>& commands,
                             const std::vector<UsageOption>& globalOptions);

}  // namespace kelvo::cli
