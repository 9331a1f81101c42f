// The whole-file loader: its codes and its cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "files/whole_file.h"

namespace kelvo {
namespace {

// Runs LoadWholeFile on real files in a temporary folder and compares the code, length and data it
// returns with what was written. WriteBytes makes each input; its stream is a temporary, so the
// file is flushed and closed before the loader opens it.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

TEST(LoadWholeFile, CodesAndTheEightMebibyteCap) {
  const std::string dir = testing::TempDir() + "kelvo-whole-file";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  EXPECT_EQ(LoadWholeFile(dir + "/missing.sbp").code, kLoadCannotOpen);
  EXPECT_EQ(LoadWholeFile(dir).code, kLoadCannotOpen);

  WriteBytes(dir + "/empty.sbp", {});
  const LoadedFile empty = LoadWholeFile(dir + "/empty.sbp");
  EXPECT_EQ(empty.code, kLoadNothingRead);
  EXPECT_EQ(empty.length, 0u);

  std::vector<uint8_t> small(40);
  // The values wrap past 255: index 37 gives 259, stored as 3.
  for (size_t i = 0; i < small.size(); ++i) small[i] = static_cast<uint8_t>(i * 7);
  WriteBytes(dir + "/small.sbp", small);
  const LoadedFile got = LoadWholeFile(dir + "/small.sbp");
  EXPECT_EQ(got.code, kLoadOk);
  EXPECT_EQ(got.length, 40u);
  EXPECT_EQ(got.data, small);

  // 10 MB: the first 8,388,608 bytes, code 0.
  std::vector<uint8_t> big(10'000'000);
  // The value steps once per 4096 bytes and repeats after 256 steps, which is 1 MiB.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i / 4096);
  WriteBytes(dir + "/big.sbp", big);
  const LoadedFile capped = LoadWholeFile(dir + "/big.sbp");
  EXPECT_EQ(capped.code, kLoadOk);
  ASSERT_EQ(capped.length, 8'388'608u);
  // This must stop the test on a mismatch, because std::equal below walks big for as many bytes as
  // capped.data holds.
  ASSERT_EQ(capped.data.size(), 8'388'608u);
  EXPECT_TRUE(std::equal(capped.data.begin(), capped.data.end(), big.begin()));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kelvo
