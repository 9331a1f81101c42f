// Reading a whole file into memory, capped: the loader behind the track
// image files and the firmware image, which are far smaller than the cap.
// The commands that convert, list, summarise or draw a log read it in
// pieces instead (trackdata/sbp_reader.h), whatever its length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo {

// The loader takes at most this much of a file (262,144 log records' worth).
inline constexpr uint32_t kMaxLoadBytes = 8u * 1024u * 1024u;

// Result codes of LoadWholeFile.
enum : uint16_t { kLoadOk = 0, kLoadNothingRead = 2, kLoadCannotOpen = 140 };

// The first bytes of a file (at most kMaxLoadBytes), owned by the caller.
struct LoadedFile {
  std::vector<uint8_t> data;  // exactly `length` bytes
  uint32_t length = 0;
  uint16_t code = kLoadCannotOpen;
};

// 140: the file cannot be opened; 2: nothing was read or reading failed;
// 0: data holds the first `length` bytes. Never throws.
LoadedFile LoadWholeFile(const std::string& path);

}  // namespace kelvo
