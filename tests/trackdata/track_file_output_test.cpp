// The output file that is complete or absent.
#include <gtest/gtest.h>

#include <filesystem>

#include "track_fixtures.h"
#include "trackdata/track_file_output.h"

namespace kelvo {
namespace {

// Bytes written raw replace an older file only when committed; a name that
// is a folder, or whose temporary name is one, is refused by name and that
// folder stays.
TEST(TrackFileOutputTest, ReplaceOrRefuse) {
  test::ScratchDir dir;
  test::WriteText("a.txt", "old contents");
  {
    TrackFileOutput f("a.txt");
    ASSERT_TRUE(f.ok()) << f.error();
    EXPECT_TRUE(f.Write("new", 3));
    EXPECT_EQ(test::ReadFileBytes("a.txt"), "old contents");
    EXPECT_TRUE(f.Commit()) << f.error();
  }
  EXPECT_EQ(test::ReadFileBytes("a.txt"), "new");
  EXPECT_FALSE(test::Exists("a.txt.part"));
  {
    TrackFileOutput dropped("a.txt");
    EXPECT_TRUE(dropped.Write("never committed", 15));
  }
  EXPECT_EQ(test::ReadFileBytes("a.txt"), "new");
  EXPECT_FALSE(test::Exists("a.txt.part"));

  std::filesystem::create_directory("folder.txt");
  std::filesystem::create_directory("b.txt.part");
  const struct {
    const char* name;
    const char* error;
  } refused[] = {{"folder.txt", "cannot write folder.txt: folder.txt is a folder"},
                 {"b.txt", "cannot write b.txt: b.txt.part is a folder"}};
  for (const auto& c : refused) {
    TrackFileOutput f(c.name);
    EXPECT_FALSE(f.ok()) << c.name;
    EXPECT_FALSE(f.Write("x", 1)) << c.name;
    EXPECT_FALSE(f.Commit()) << c.name;
    EXPECT_EQ(f.error(), c.error);
  }
  EXPECT_TRUE(std::filesystem::is_directory("folder.txt"));
  EXPECT_TRUE(std::filesystem::is_directory("b.txt.part"));
  EXPECT_FALSE(test::Exists("b.txt"));
}

}  // namespace
}  // namespace kelvo
