// kelvo doctor: checks what stands between this user and a Kelvo on a serial
// port, one line per finding with its fix (see cli/doctor.h).
#pragma once

#include "cli/command.h"

namespace kelvo::cli {

// [--json]; 0 when nothing stands in the way of using a device, 1 otherwise,
// 2 for a usage error.
Plan RunDoctor(Context& context, const Arguments& args);

}  // namespace kelvo::cli
