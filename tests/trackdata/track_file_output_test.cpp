// The output file that is complete or absent; the native writers' files
// that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>

#include "native_writers_fixture.h"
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

// A file that cannot be written fails naming it, and leaves nothing under
// its name or beside it; a file of an earlier run is replaced only by a
// complete one.
TEST_F(NativeWriters, UnwritableOutputsFailNamingTheFile) {
  const std::vector<uint8_t> bytes = test::Records({kWorkedExample});
  const SbpRecordView records = SbpRecordView::Over(bytes.data(), bytes.size());
  for (auto writer : {WriteGpxFile, WriteKmlFile}) {
    // No such folder: the temporary file cannot be made.
    TrackFileResult r = writer(records, dir / "missing/day1.gpx", {"day1", false});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("cannot write " + (dir / "missing/day1.gpx") + ": ", 0), 0u) << r.error;

    // A folder under the name: written, but it cannot take the name.
    std::filesystem::create_directories(dir / "day1.kml/inner");
    r = writer(records, dir / "day1.kml", {"day1", false});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("cannot write " + (dir / "day1.kml") + ": ", 0), 0u) << r.error;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "day1.kml/inner"));
    EXPECT_FALSE(test::Exists(dir / "day1.kml.part"));
    std::filesystem::remove_all(dir / "day1.kml");

    // An earlier file is replaced.
    test::WriteText(dir / "old.gpx", "old text");
    r = writer(records, dir / "old.gpx", {"day1", false});
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_NE(test::ReadFileBytes(dir / "old.gpx").find("22.5000001"), std::string::npos);
    EXPECT_FALSE(test::Exists(dir / "old.gpx.part"));
  }
}

}  // namespace
}  // namespace kelvo
