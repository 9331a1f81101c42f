// The look at a firmware file before any port: what is refused, what is
// asked about, and the words that name it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "firmware/firmware_file.h"
#include "sim_harness.h"
#include "trackdata/trk_rmc.h"
#include "transfer/track_image.h"

namespace kelvo {
namespace {

using Verdict = FirmwareFileCheck::Verdict;

// Checks how a path becomes a verdict, a cause and a size, and how those become the text put to
// the user. Each test writes files into its own folder, passes their paths to CheckFirmwareFile
// and compares the result exactly. The files hold nothing but the letter x, so acceptance here
// rests on name, kind and size, not on content. The folder must exist before Write is called and
// goes again in TearDown.
class FirmwareFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = test::MakeTempDir("kelvo-fwfile"); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Write(const std::string& name, size_t size) {
    const std::string path = dir + "/" + name;
    // The temporary stream closes at the end of this statement, so the whole size is on disk
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path;
  }
  std::string dir;
};

TEST_F(FirmwareFileTest, VerdictAndCauseForEachKindOfFile) {
  struct Case {
    const char* what;
    std::string path;
    Verdict verdict;
    // Worded to follow the path in RefusalText, or the size in Question; empty when the file is
    // accepted.
    std::string cause;
    uint64_t size;
  };
#ifndef _WIN32
  // gone.bin is never created, so following the link finds nothing, and the link must be refused
  // like a missing file.
  std::filesystem::create_symlink(dir + "/gone.bin", dir + "/dangling.bin");
#endif
  // Building the array writes the files, so they all exist before the first check. The sizes sit
  // on both sides of each limit: 131072 passes and 131073 is refused, 1024 passes and 1023 is
  // asked about. Where several reasons apply, the name reason comes first, then the ending, then
  // the size.
  const Case cases[] = {
      {"a .bin image of 1 KB", Write("a.bin", 1024), Verdict::Accept, "", 1024},
      {"the largest image, capital .BIN", Write("B.BIN", 131072), Verdict::Accept, "", 131072},
      {"one byte too large", Write("c.bin", 131073), Verdict::Refuse, "is 131073 bytes, larger than 131072", 131073},
      {"600 KB", Write("d.bin", 600 * 1024), Verdict::Refuse, "is 614400 bytes, larger than 131072", 614400},
      {"empty", Write("e.bin", 0), Verdict::Refuse, "is empty", 0},
      {"missing", dir + "/none.bin", Verdict::Refuse, "does not exist", 0},
#ifndef _WIN32  // links and device nodes as POSIX has them
      {"a link to nothing", dir + "/dangling.bin", Verdict::Refuse, "does not exist", 0},
      {"a device node", "/dev/null", Verdict::Refuse, "is a character device, not a regular file", 0},
#endif
      {"a folder", dir, Verdict::Refuse, "is a directory", 0},
      {"nothing chosen", "", Verdict::Refuse, "no file chosen", 0},
      {"the edit's single blank", " ", Verdict::Refuse, "no file chosen", 0},
      {"a small .bin file", Write("f.bin", 1023), Verdict::Ask, "it is smaller than 1 KB", 1023},
      {"another name", Write("fw.hex", 4096), Verdict::Ask, "its name does not end in .bin", 4096},
      {"a note", Write("notes.txt", 6), Verdict::Ask, "its name does not end in .bin and it is smaller than 1 KB", 6},
      {".bin only inside the name", Write("fw.bin.txt", 2048), Verdict::Ask, "its name does not end in .bin", 2048},
      // The tool's own files, whatever the case of their names.
      {"the downloaded track image", Write("Drimo_TRK_64KB.bin", 65536), Verdict::Ask,
       "its name is that of the track memory image this tool downloads", 65536},
      {"it in other letters", Write("DRIMO_trk_64kb.BIN", 65536), Verdict::Ask,
       "its name is that of the track memory image this tool downloads", 65536},
      {"the image to upload", Write("Drimo_TRK_64KB_X.BIN", 65536), Verdict::Ask,
       "its name is that of the track memory image this tool uploads", 65536},
      {"a download not finished", Write("Drimo_TRK_64KB.bin.part", 8192), Verdict::Ask,
       "its name is that of the track memory image this tool downloads, partly written and its name does not "
       "end in .bin",
       8192},
      {"RMC text", Write("TRK_2_RMC.TXT", 900), Verdict::Ask,
       "its name is that of the RMC text this tool writes, its name does not end in .bin and it is smaller "
       "than 1 KB",
       900},
      {"a name that only begins like it", Write("Drimo_TRK_64KB.bin2.bin", 2048), Verdict::Accept, "", 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FirmwareFileCheck check = CheckFirmwareFile(c.path);
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(check.cause, c.cause);
    EXPECT_EQ(check.size, c.size);
  }
}

// The names the track memory and RMC operations write are the ones asked about.
TEST_F(FirmwareFileTest, TheNamesTheToolWritesAreAskedAbout) {
  std::vector<std::string> names = {kTrackImageDownloadName, kTrackImageUploadName, kTrkImageName,
                                    std::string(kTrackImageDownloadName) + ".part"};
  // Gives TRK_0_RMC.TXT to TRK_3_RMC.TXT.
  for (int q = 0; q < 4; ++q) names.push_back("TRK_" + std::to_string(q) + "_RMC.TXT");
  for (const std::string& name : names) {
    // 65536 bytes lies within both size limits, so size cannot be what raises the question.
    const FirmwareFileCheck check = CheckFirmwareFile(Write(name, 65536));
    EXPECT_EQ(check.verdict, Verdict::Ask) << name;
    // The verdict alone would not prove the name was recognised, since a .TXT or .part ending is
    // asked about anyway; the cause must begin with the name reason.
    EXPECT_EQ(check.cause.rfind("its name is that of ", 0), 0u) << name << ": " << check.cause;
  }
}

TEST_F(FirmwareFileTest, UnreadableFileIsRefusedWithItsCause) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no read permission bit to take away";
#else
  const std::string path = Write("locked.bin", 2048);
  ::chmod(path.c_str(), 0);
  // Mode 0 does not stop a privileged user such as root, for whom the refusal could not occur.
  if (::access(path.c_str(), R_OK) == 0) GTEST_SKIP() << "running as a user who reads any file";
  const FirmwareFileCheck check = CheckFirmwareFile(path);
  EXPECT_EQ(check.verdict, Verdict::Refuse);
  EXPECT_EQ(check.cause, "cannot be read: permission denied");
  // The refusal is the path, a blank and the cause.
  EXPECT_EQ(check.RefusalText(), path + " cannot be read: permission denied");
  ::chmod(path.c_str(), 0600);
#endif
}

TEST_F(FirmwareFileTest, TextsNameTheFileAndItsSize) {
  const FirmwareFileCheck big = CheckFirmwareFile(Write("big.bin", 204800));
  EXPECT_EQ(big.RefusalText(), dir + "/big.bin is 204800 bytes, larger than 131072");
  // With no path to begin the sentence, this case has a text of its own that says what to do.
  EXPECT_EQ(CheckFirmwareFile("").RefusalText(), "No firmware file chosen: choose a .bin file with Browse");
  const FirmwareFileCheck note = CheckFirmwareFile(Write("notes.txt", 6));
  // Unlike a refusal, the question gives the size in brackets after the path, and a carriage
  // return parts the reasons from the question itself.
  EXPECT_EQ(note.Question(), dir +
                                 "/notes.txt (6 bytes): its name does not end in .bin and it is smaller than 1 KB, "
                                 "so it may not be a firmware image.\rSend it to the device anyway?");
}

}  // namespace
}  // namespace kelvo
