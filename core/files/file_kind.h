// What kind of file a path names, so that a FIFO, a device or a folder is
// refused at once instead of being opened (a FIFO blocks its opener until
// someone opens the other end).
#pragma once

#include <string>

namespace kelvo {

// Empty when `path` is a regular file (after following links) or names
// nothing yet; otherwise its kind: "a folder", "a FIFO", "a socket",
// "a character device", "a block device" or "not a regular file".
std::string NonRegularKind(const std::string& path);

// "<path> is <kind>, not a regular file" for such a path; empty otherwise.
std::string NonRegularFileText(const std::string& path);

// Why a file could not be created or written, in words for the user, from
// the system's error number: "the folder does not exist", "permission
// denied", "the disk is read-only", "no space left on the disk", or the
// system's own text.
std::string FileErrorCause(int error);

}  // namespace kelvo
