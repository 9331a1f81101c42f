/*
 * Asks the terminal driver for its window size; a failed call gives 0.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/terminal_width.h"

namespace kelvo::cli {

int TerminalColumns(FILE* stream) {
  winsize size{};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace kelvo::cli
