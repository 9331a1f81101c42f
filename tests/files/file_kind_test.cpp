// Paths that are no regular file, and the causes of a file that cannot be made.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "files/file_kind.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelvo {
namespace {

// Checks how a path is classified by what lies at it, and how errno values are put into words. An
// empty string means no objection, which covers a regular file and also a name that does not exist
// yet.
TEST(FileKind, RegularFilesAndNewNamesPassOthersAreNamed) {
  const std::string dir = testing::TempDir() + "kelvo-file-kind";
  std::filesystem::create_directories(dir);
  const std::string regular = dir + "/log.sbp";
  FILE* f = std::fopen(regular.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(NonRegularKind(regular), "");
  EXPECT_EQ(NonRegularKind(dir + "/new.sbp"), "");
  EXPECT_EQ(NonRegularKind(dir), "a folder");
  EXPECT_EQ(NonRegularFileText(dir), dir + " is a folder, not a regular file");
  EXPECT_EQ(NonRegularFileText(regular), "");
#ifndef _WIN32
  const std::string fifo = dir + "/fifo.sbp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(NonRegularKind(fifo), "a FIFO");
  // POSIX systems provide this node, so a device can be tested without the rights that making one
  // needs.
  EXPECT_EQ(NonRegularKind("/dev/null"), "a character device");
#endif
  std::filesystem::remove_all(dir);
}

TEST(FileKind, CausesInWords) {
  EXPECT_EQ(FileErrorCause(ENOENT), "the folder does not exist");
  EXPECT_EQ(FileErrorCause(EACCES), "permission denied");
  EXPECT_EQ(FileErrorCause(EROFS), "the disk is read-only");
  EXPECT_EQ(FileErrorCause(ENOSPC), "no space left on the disk");
  // No wording is fixed for EIO; the caller must just get some text.
  EXPECT_FALSE(FileErrorCause(EIO).empty());
}

}  // namespace
}  // namespace kelvo
