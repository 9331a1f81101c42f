#include "files/file_kind.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kelvo {

std::string NonRegularKind(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  switch (status.type()) {
    case fs::file_type::regular:
    case fs::file_type::not_found:
    case fs::file_type::none:
      return {};
    case fs::file_type::directory: return "a folder";
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::character: return "a character device";
    case fs::file_type::block: return "a block device";
    default: return ec ? std::string() : "not a regular file";
  }
}

std::string NonRegularFileText(const std::string& path) {
  const std::string kind = NonRegularKind(path);
  if (kind.empty()) return {};
  if (kind == "not a regular file") return path + " is not a regular file";
  return path + " is " + kind + ", not a regular file";
}

std::string FileErrorCause(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return "the folder does not exist";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "the disk is read-only";
    case ENOSPC: return "no space left on the disk";
    default: return std::strerror(error);
  }
}

}  // namespace kelvo
