// The part name a file is written under until it is whole, and the part file
// that goes unless it took its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "files/part_file.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// NAME.part while that fits the 255-byte limit of a file name; beyond it a
// name of at most 255 bytes in the same folder, the same for the same name
// and another for another name, never cutting a UTF-8 character.
TEST(PartFileName, FitsTheFileNameLimitInTheSameFolder) {
  EXPECT_EQ(PartFileName("day1.NMEA"), "day1.NMEA.part");
  EXPECT_EQ(PartFileName("out/day1.gpx"), "out/day1.gpx.part");
  const std::string fits(250, 'a');  // 250 + 5 = 255
  EXPECT_EQ(PartFileName("dir/" + fits), "dir/" + fits + ".part");

  std::set<std::string> seen;
  for (size_t length : {251u, 252u, 255u}) {
    for (const char* fill : {"b", "c", "\xC3\xA9"}) {  // e-acute: two bytes
      std::string name;
      while (name.size() < length) name += fill;
      name.resize(length);  // a cut-off last character is only in the name asked for
      SCOPED_TRACE(std::to_string(length) + " " + fill);
      const std::string part = PartFileName("dir/" + name);
      ASSERT_EQ(part.rfind("dir/", 0), 0u) << part;
      const std::string file = part.substr(4);
      EXPECT_LE(file.size(), kFileNameLimit);
      EXPECT_EQ(file.substr(file.size() - 5), ".part");
      EXPECT_EQ(file.find('/'), std::string::npos);
      EXPECT_EQ(PartFileName("dir/" + name), part);
      // The kept start of the name ends before '~' on a whole character.
      const std::string kept = file.substr(0, file.find('~'));
      EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
      if (std::string(fill).size() == 2) EXPECT_EQ(kept.size() % 2, 0u) << kept.size();
      EXPECT_TRUE(seen.insert(part).second) << part;
    }
  }
}

// A part file that was put in place replaces the earlier file; one that was
// not goes with its PartFile, and one that is not its own stays.
TEST(PartFileTest, PlacedOrRemovedNeverSomeoneElses) {
  const fs::path dir = fs::path(testing::TempDir()) / "kelvo-part-file";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string name = (dir / "track.gpx").string();
  std::ofstream(name) << "earlier";
  {
    PartFile f(name);
    EXPECT_EQ(f.Refusal(), "");
    f.Own();
    std::ofstream(f.part()) << "new";
    EXPECT_EQ(Read(name), "earlier");
    EXPECT_EQ(f.Place(), "");
  }
  EXPECT_EQ(Read(name), "new");
  EXPECT_FALSE(fs::exists(name + ".part"));
  {
    PartFile dropped(name);
    dropped.Own();
    std::ofstream(dropped.part()) << "half";
  }
  EXPECT_EQ(Read(name), "new");
  EXPECT_FALSE(fs::exists(name + ".part"));
  {
    std::ofstream(name + ".part") << "someone else's";
    PartFile notOwned(name);
  }
  EXPECT_EQ(Read(name + ".part"), "someone else's");
  fs::remove(name + ".part");
  // A folder of either name is refused by name, and stays.
  fs::create_directory(name + ".part");
  EXPECT_EQ(PartFile(name).Refusal(), name + ".part is a folder");
  EXPECT_TRUE(fs::is_directory(name + ".part"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kelvo
