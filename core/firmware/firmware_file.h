// The look at a firmware file that comes before any port is touched: files
// that cannot be an image are refused with their cause, and files that may
// not be one (another name than .bin, smaller than 1 KB, or named as one of
// the files this tool writes itself, such as its track memory image
// Drimo_TRK_64KB.bin) are sent only when the user says so.
#pragma once

#include <cstdint>
#include <string>

namespace kelvo {

struct FirmwareFileCheck {
  enum class Verdict {
    Accept,  // a .bin file of 1 KB to 128 KB that can be read, not one of the tool's own
    Ask,     // it can be sent, but the user must confirm (question())
    Refuse,  // it cannot be sent (cause)
  };
  Verdict verdict = Verdict::Refuse;
  std::string path;    // as given
  uint64_t size = 0;   // bytes, when the file exists
  // Refuse: "is empty", "is 204800 bytes, larger than 131072", "is a
  // directory", "does not exist", "cannot be read: permission denied", or
  // "no file chosen"; Ask: why the file looks unlike an image.
  std::string cause;

  // Refuse: the sentence naming the file and its cause ("fw.bin is empty";
  // "No firmware file chosen" for a blank name).
  std::string RefusalText() const;
  // Ask: the question naming the file and its size; the safe answer is No.
  std::string Question() const;
};

// Smallest image sent without a question.
inline constexpr uint64_t kSmallFirmwareBytes = 1024;

// Looks at the file named exactly `path` (blanks kept); reads at most one
// byte of it.
FirmwareFileCheck CheckFirmwareFile(const std::string& path);

}  // namespace kelvo
