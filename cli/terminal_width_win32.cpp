/*
 * Measures the console's visible window, not its scroll buffer; both edges count, so columns 0 to
 * 79 give 80.
 */
#include <io.h>
#include <windows.h>

#include "cli/terminal_width.h"

namespace kelvo::cli {

int TerminalColumns(FILE* stream) {
  const intptr_t handle = _get_osfhandle(_fileno(stream));
  if (handle == -1) return 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(handle), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace kelvo::cli
