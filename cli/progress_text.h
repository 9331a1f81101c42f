// The words of kelvo's live progress line on a terminal: a transfer's bar
// with its rate and the time left, the same bar's one final line, and a
// wait's seconds.
#pragma once

#include <string>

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
// the rate and the time left once they can be told.
std::string LiveBarText(const TransferState& s);
// "[##############################] 100% 9600/9600 bytes in 1.2 s, 7.8 KB/s".
std::string FinalBarText(const TransferState& s);
// "Waiting for the device… 12 s".
std::string WaitText(double seconds);

}  // namespace kelvo::cli
