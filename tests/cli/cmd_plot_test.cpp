// kelvo plot: the picture of a log as SVG or PNG of the asked size, what it
// refuses before reading the log, a regular file written only whole, and plot
// and show interrupted.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/interrupt.h"
#include "json_reader.h"
#include "sim_harness.h"
#include "stats_command_fixture.h"

namespace kelvo::cli {
namespace {

using kelvo::test::Captured;

// Width and height from a PNG file's header chunk.
std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes) {
  auto be32 = [&bytes](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
  return {be32(16), be32(20)};
}

TEST_F(StatsCommand, PlotWritesSvgOrPngOfTheAskedSize) {
  const Captured svg = Kelvo({"plot", "ride.sbp", "-o", "ride.svg"});
  ASSERT_EQ(svg.code, kExitOk) << svg.err;
  EXPECT_EQ(svg.out, "ride.svg: 1000x800, 3 of 4 points drawn\n");
  const std::string text = kelvo::test::ReadFileBytes("ride.svg");
  EXPECT_NE(text.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"800\""),
            std::string::npos);
  EXPECT_NE(text.find("<polyline "), std::string::npos);
  EXPECT_NE(text.find(">Altitude (m)</text>"), std::string::npos);

  const Captured indoor = Kelvo({"plot", "indoor.sbp", "--output=indoor.svg", "--size", "300x200"});
  ASSERT_EQ(indoor.code, kExitOk) << indoor.err;
  EXPECT_EQ(indoor.out, "indoor.svg: 300x200, 0 of 2 points drawn (no position in this log)\n");
  EXPECT_NE(kelvo::test::ReadFileBytes("indoor.svg").find(">no position in this log</text>"), std::string::npos);

  // The program itself, which runs every other command in Qt's core
  // application, paints the PNG.
  const kelvo::test::RunResult png =
      kelvo::test::RunKelvo({"plot", scratch_ / "ride.sbp", "-o", scratch_ / "ride.png", "--size", "640x480"});
  ASSERT_EQ(png.exitCode, 0) << png.err;
  EXPECT_EQ(PngSize(kelvo::test::ReadFileBytes(scratch_ / "ride.png")), std::make_pair(640u, 480u));
  // In process too, where plot makes its own application for the painting.
  const Captured inProcess = Kelvo({"plot", "ride.sbp", "-o", "small.PNG", "--size", "200x200"});
  ASSERT_EQ(inProcess.code, kExitOk) << inProcess.err;
  EXPECT_EQ(PngSize(kelvo::test::ReadFileBytes("small.PNG")), std::make_pair(200u, 200u));
}

TEST_F(StatsCommand, PlotRefusesWhatItCannotDrawBeforeReadingTheLog) {
  struct Case {
    std::vector<std::string> args;
    std::string why;
  };
  const Case cases[] = {
      {{"plot", "ride.sbp"}, "give the picture's file with -o"},
      {{"plot", "-o", "x.svg"}, "give one SBP file"},
      {{"plot", "ride.sbp", "indoor.sbp", "-o", "x.svg"}, "give one SBP file"},
      {{"plot", "ride.sbp", "-o", "x.jpg"}, "the picture must be .svg or .png"},
      {{"plot", "ride.sbp", "-o", "x.svg", "--size", "100x100"}, "bad size '100x100': give WxH, each 200 to 8000"},
      {{"plot", "ride.sbp", "-o", "x.svg", "--size", "800"}, "bad size '800': give WxH, each 200 to 8000"},
      {{"plot", "ride.sbp", "-o", "x.svg", "--size", "800x9000"}, "bad size '800x9000': give WxH, each 200 to 8000"},
  };
  for (const Case& c : cases) {
    const Captured r = Kelvo(c.args);
    EXPECT_EQ(r.code, kExitUsage) << c.why;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "kelvo plot: " + c.why);
    EXPECT_FALSE(kelvo::test::Exists("x.svg"));
  }
  const Captured missing = Kelvo({"plot", "missing.sbp", "-o", "x.svg"});
  EXPECT_EQ(missing.code, kExitFailed);
  EXPECT_EQ(missing.err, "kelvo plot: missing.sbp cannot be opened\n");
  EXPECT_FALSE(kelvo::test::Exists("x.svg"));
  const Captured unwritable = Kelvo({"plot", "ride.sbp", "-o", "no-such-folder/x.svg"});
  EXPECT_EQ(unwritable.code, kExitFailed);
  EXPECT_EQ(unwritable.err, "kelvo plot: no-such-folder/x.svg cannot be written: the folder does not exist\n");
}

// Only a regular file takes the picture (a FIFO would block for ever), and
// only once it is whole: an earlier picture stays until then.
TEST_F(StatsCommand, PlotWritesARegularFileAndOnlyAWholePicture) {
  ASSERT_EQ(mkfifo("pipe.svg", 0644), 0);
  std::filesystem::create_directory("folder.png");
  std::filesystem::create_symlink("/dev/null", "null.svg");
  const struct {
    const char* target;
    const char* kind;
  } refused[] = {{"pipe.svg", "a FIFO"}, {"null.svg", "a character device"}, {"folder.png", "a folder"}};
  for (const auto& c : refused) {
    const Captured r = Kelvo({"plot", "ride.sbp", "-o", c.target});
    EXPECT_EQ(r.code, kExitUsage) << c.target;
    EXPECT_EQ(r.err, std::string("kelvo plot: ") + c.target + " is " + c.kind + ", not a regular file\n");
  }
  for (const char* name : {"ride.svg", "ride.png"}) {
    SCOPED_TRACE(name);
    kelvo::test::WriteText(name, "earlier");
    const Captured r = Kelvo({"plot", "ride.sbp", "-o", name});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_NE(kelvo::test::ReadFileBytes(name), "earlier");
    EXPECT_FALSE(kelvo::test::Exists(std::string(name) + ".part"));
  }
  EXPECT_TRUE(kelvo::test::ReadFileBytes("ride.svg").ends_with("</svg>\n"));
}

// Ctrl-C or SIGTERM: plot writes no picture (an earlier one stays) and show
// ends after the batch under way, each with its status and one JSON
// document that says it was interrupted.
TEST_F(StatsCommand, InterruptedPlotAndShowEndWithTheirStatusAndOneDocument) {
  std::vector<uint8_t> many;
  for (int i = 0; i < 10000; ++i) kelvo::test::AddRecord(many, Fix(i % 60, 70000000 + i, 20000, 1000, 100));
  kelvo::test::WriteBytes("many.sbp", many);
  kelvo::test::WriteText("kept.svg", "earlier");
  kelvo::test::WriteText("kept.png", "earlier");
  struct Case {
    std::vector<std::string> args;
    int signal;
  };
  const Case cases[] = {
      {{"--json", "plot", "ride.sbp", "-o", "kept.svg"}, SIGTERM},
      {{"--json", "plot", "ride.sbp", "-o", "kept.png"}, SIGINT},
      {{"--json", "show", "many.sbp"}, SIGINT},
      {{"show", "--csv", "many.sbp"}, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // The signal has come (and been caught) by the time the command checks.
    ClearInterrupt();
    InstallInterruptHandlers();
    raise(c.signal);
    const Captured r = Kelvo(c.args);
    ClearInterrupt();
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    EXPECT_EQ(r.code, 128 + c.signal) << r.err;
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    if (c.args[0] == "--json") {
      const auto doc = test::ParseJson(r.out);
      ASSERT_TRUE(doc) << r.out;
      EXPECT_EQ((*doc)["outcome"].text, "interrupted");
      EXPECT_EQ((*doc)["exit"].number, 128 + c.signal);
      if (c.args[1] == "show") {
        EXPECT_LT((*doc)["rows"].items.size(), 10000u);  // not every row
        EXPECT_EQ((*doc)["records"].number, static_cast<double>((*doc)["rows"].items.size()));
      }
    } else {
      // Whole rows, fewer than the log has.
      EXPECT_EQ(r.out.back(), '\n');
      EXPECT_LT(std::count(r.out.begin(), r.out.end(), '\n'), 10001);
    }
  }
  EXPECT_EQ(kelvo::test::ReadFileBytes("kept.svg"), "earlier");
  EXPECT_EQ(kelvo::test::ReadFileBytes("kept.png"), "earlier");
  EXPECT_FALSE(kelvo::test::Exists("kept.svg.part"));
  EXPECT_FALSE(kelvo::test::Exists("kept.png.part"));
}

}  // namespace
}  // namespace kelvo::cli
