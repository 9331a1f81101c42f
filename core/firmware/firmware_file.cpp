#include "firmware/firmware_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "firmware/firmware_update.h"
#include "files/file_kind.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsInBin(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  return name.size() >= 4 && Lower(name.substr(name.size() - 4)) == ".bin";
}

// The files this tool writes (or reads back) under fixed names, whatever the
// case of the letters: a track memory image looks like a firmware image (a
// .bin of 64 KB) and must not be sent as one without a question.
struct OwnFile {
  const char* name;
  const char* what;
};
constexpr OwnFile kOwnFiles[] = {
    {"Drimo_TRK_64KB.bin", "the track memory image this tool downloads"},
    {"Drimo_TRK_64KB_X.BIN", "the track memory image this tool uploads"},
    {"TRK_0_RMC.TXT", "the RMC text this tool writes"},
    {"TRK_1_RMC.TXT", "the RMC text this tool writes"},
    {"TRK_2_RMC.TXT", "the RMC text this tool writes"},
    {"TRK_3_RMC.TXT", "the RMC text this tool writes"},
};

// "its name is that of ..." for one of the tool's own files (or the NAME.part
// it writes first); empty for any other name.
std::string OwnFileCause(const std::string& path) {
  const std::string name = Lower(fs::path(path).filename().string());
  for (const OwnFile& own : kOwnFiles) {
    const std::string ownName = Lower(own.name);
    if (name == ownName) return std::string("its name is that of ") + own.what;
    if (name == ownName + ".part") return std::string("its name is that of ") + own.what + ", partly written";
  }
  return {};
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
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
  if (path.find_first_not_of(" \t") == std::string::npos) return Refused(check, "no file chosen");

  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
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
  if (ec) return Refused(check, "cannot be read: " + LowerFirst(ec.message()));
  if (check.size == 0) return Refused(check, "is empty");
  if (check.size > kMaxFirmwareBytes)
    return Refused(check, "is " + std::to_string(check.size) + " bytes, larger than " +
                              std::to_string(kMaxFirmwareBytes));

  // Opening it is the only sure test of the permission (and of root's
  // exceptions to it).
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return Refused(check, "cannot be read: " + LowerFirst(std::strerror(errno)));
  const bool readable = std::fgetc(file) != EOF || std::feof(file);
  const int readError = errno;
  std::fclose(file);
  if (!readable) return Refused(check, "cannot be read: " + LowerFirst(std::strerror(readError)));

  std::vector<std::string> causes;
  if (const std::string own = OwnFileCause(path); !own.empty()) causes.push_back(own);
  if (!EndsInBin(path)) causes.push_back("its name does not end in .bin");
  if (check.size < kSmallFirmwareBytes) causes.push_back("it is smaller than 1 KB");
  if (causes.empty()) {
    check.verdict = FirmwareFileCheck::Verdict::Accept;
    return check;
  }
  check.verdict = FirmwareFileCheck::Verdict::Ask;
  check.cause = Listed(causes);
  return check;
}

std::string FirmwareFileCheck::RefusalText() const {
  if (cause == "no file chosen") return "No firmware file chosen: choose a .bin file with Browse";
  return path + " " + cause;
}

std::string FirmwareFileCheck::Question() const {
  return path + " (" + std::to_string(size) + " bytes): " + cause +
         ", so it may not be a firmware image.\rSend it to the device anyway?";
}

}  // namespace kelvo
