// How wide the terminal behind a stream is, the one part of the live line
// that differs between platforms.
#pragma once

#include <cstdio>

namespace kelvo::cli {

// The columns of the terminal that `stream` writes to; 0 when it is no
// terminal or does not tell.
int TerminalColumns(FILE* stream);

}  // namespace kelvo::cli
