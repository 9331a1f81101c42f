// Texts that come from the device (firmware version, user name) are not to
// be trusted: shown as they are, a control character could retitle or clear
// the terminal or forge an output line, and in a file name a separator could
// move the file elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace kelvo {

// The text for display: every control character (below 0x20, 0x7F) and
// every byte outside ASCII written as \xNN (lower-case hex); printable ASCII
// unchanged.
std::string DisplayText(std::string_view deviceText);

// The text as part of a file name: '/', '\', control characters and anything
// outside printable ASCII each become '_'.
std::string FileNameText(std::string_view deviceText);

}  // namespace kelvo
