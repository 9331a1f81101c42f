// The words of kelvo's live progress line on a terminal: a transfer's bar
// with its rate and the time left, the same bar's one final line, and a
// wait's seconds.
#pragma once

#include <string>
#include <string_view>

namespace kelvo::cli {

// Where a transfer stands: `done` of `total` units (bytes; a firmware image
// counted in percent gives its bytes through `bytesPerUnit`), after `seconds`.
struct TransferState {
  long long done = 0;
  long long total = 0;
  double seconds = 0;
  double bytesPerUnit = 1;  // 0: the units are no bytes (no rate shown)
};

// "[############..................]  41% 3936/9600 bytes, 7.8 KB/s, 1 s left";
// the rate and the time left once they can be told. Given `columns` (0: no
// limit), at most that wide: the bar is narrowed first (to 10 marks), then
// the end is cut with an ellipsis.
std::string LiveBarText(const TransferState& s, int columns = 0);
// "[##############################] 100% 9600/9600 bytes in 1.2 s, 7.8 KB/s",
// fitted to `columns` in the same way.
std::string FinalBarText(const TransferState& s, int columns = 0);
// "Waiting for the device… 12 s".
std::string WaitText(double seconds);

// The columns a text takes on a terminal: one per character (UTF-8).
int TextColumns(std::string_view text);
// The text, or when it is wider than `columns` (more than 0) its start with
// an ellipsis ("…") as its last column.
std::string FitColumns(std::string_view text, int columns);

}  // namespace kelvo::cli
