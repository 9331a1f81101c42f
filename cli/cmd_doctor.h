// kelvo doctor: checks what stands between this user and a Kelvo on a serial
// port, one line per finding with its fix (see cli/doctor.h).
#pragma once

#include <string>
#include <vector>

namespace kelvo::cli {

class Context;

// [--json]; 0 when nothing stands in the way of using a device, 1 otherwise,
// 2 for a usage error.
int RunDoctor(Context& context, const std::vector<std::string>& args);

}  // namespace kelvo::cli
