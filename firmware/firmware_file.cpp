/*
 * Sorts a firmware file into accept, ask or refuse by going from the cheapest test to the dearest:
 * name, type, size, then a trial read. The first test that fails settles a refusal, and only a
 * file that passes them all is weighed by its name and smallness. The cause is a fragment that
 * RefusalText and Question build into sentences, so its wording must fit theirs.
 */
#include "firmware/firmware_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "firmware/firmware_update.h"
#include "files/file_kind.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

bool EndsInBin(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  // Without this a shorter name would wrap the start of substr below zero and throw.
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".bin";
}

// "Permission denied" -> "permission denied".
std::string LowerFirst(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

FirmwareFileCheck Refused(FirmwareFileCheck check, std::string cause) {
  check.verdict = FirmwareFileCheck::Verdict::Refuse;
  check.cause = std::move(cause);
  return check;
}

}  // namespace

FirmwareFileCheck CheckFirmwareFile(const std::string& path) {
  FirmwareFileCheck check;
  check.path = path;
  // An empty path and one of only blanks and tabs both end here; other paths keep their blanks.
  if (path.find_first_not_of(" \t") == std::string::npos) return Refused(check, "no file chosen");

  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // Tested before ec, since a missing path may set ec too and would then be reported as
  // unreadable.
  if (status.type() == fs::file_type::not_found) return Refused(check, "does not exist");
  if (ec) return Refused(check, "cannot be read: " + LowerFirst(ec.message()));
  if (status.type() == fs::file_type::directory) return Refused(check, "is a directory");
  // A FIFO would block the update until someone writes to it: named by its kind.
  if (status.type() != fs::file_type::regular) {
    const std::string kind = NonRegularKind(path);
    return Refused(check, kind.empty() || kind == "not a regular file" ? "is not a regular file"
                                                                        : "is " + kind + ", not a regular file");
  }

  check.size = fs::file_size(path, ec);
  // On failure file_size gives the largest value of its type, so ec must be looked at before the
  // size is compared.
  if (ec) return Refused(check, "cannot be read: " + LowerFirst(ec.message()));
  if (check.size == 0) return Refused(check, "is empty");
  // The limit itself passes: 131072 bytes go on, 131073 are refused.
  if (check.size > kMaxFirmwareBytes)
    return Refused(check, "is " + std::to_string(check.size) + " bytes, larger than " +
                              std::to_string(kMaxFirmwareBytes));

  // Opening it is the only sure test of the permission (and of root's
  // exceptions to it).
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return Refused(check, "cannot be read: " + LowerFirst(std::strerror(errno)));
  // fgetc gives EOF both at the end of a file and on an error. A file emptied since its size was
  // taken still counts as readable.
  const bool readable = std::fgetc(file) != EOF || std::feof(file);
  // Kept before fclose, which may change errno.
  const int readError = errno;
  std::fclose(file);
  if (!readable) return Refused(check, "cannot be read: " + LowerFirst(std::strerror(readError)));

  const bool bin = EndsInBin(path);
  // 1023 bytes is small, 1024 is not; so a fw.BIN of 1023 bytes leads to a question about its size
  // alone.
  const bool small = check.size < kSmallFirmwareBytes;
  if (bin && !small) {
    check.verdict = FirmwareFileCheck::Verdict::Accept;
    return check;
  }
  check.verdict = FirmwareFileCheck::Verdict::Ask;
  if (!bin && small) {
    check.cause = "its name does not end in .bin and it is smaller than 1 KB";
  } else if (!bin) {
    check.cause = "its name does not end in .bin";
  } else {
    check.cause = "it is smaller than 1 KB";
  }
  return check;
}

std::string FirmwareFileCheck::RefusalText() const {
  // Matches the cause set in CheckFirmwareFile word for word; change both together. A blank path
  // would leave the general sentence without a subject.
  if (cause == "no file chosen") return "No firmware file chosen: choose a .bin file with Browse";
  return path + " " + cause;
}

std::string FirmwareFileCheck::Question() const {
  return path + " (" + std::to_string(size) + " bytes): " + cause +
         ", so it may not be a firmware image.\rSend it to the device anyway?";
}

}  // namespace kelvo
