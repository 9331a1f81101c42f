// Who writes GPX and KML in a conversion, GPSBabel or the native writers, the
// memo line that names it, and a native file that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "conversion_fixture.h"

namespace kelvo {
namespace {

// Who writes GPX and KML: GPSBabel when found, the native writers when it is
// not (auto) or when asked for; the memo says which. The native files carry
// the heart rate.
TEST_F(ConversionRun, WriterChoiceAndTheMemoLineThatNamesIt) {
  using S = ProgramOutcome::Status;
  struct Case {
    const char* what;
    TrackWriter writer;
    bool gpsbabelFound;
    bool gpx, kml;
    size_t gpsbabelCalls;
    const char* line;
  };
  const Case cases[] = {
      {"auto, missing", TrackWriter::Auto, false, true, true, 1, "GPX and KML: native writer (GPSBabel not found)"},
      {"auto, kml only, missing", TrackWriter::Auto, false, false, true, 1, "KML: native writer (GPSBabel not found)"},
      {"native", TrackWriter::Native, true, true, true, 0, "GPX and KML: native writer"},
      {"native, gpx only", TrackWriter::Native, true, true, false, 0, "GPX: native writer"},
      {"gpsbabel", TrackWriter::Gpsbabel, true, true, true, 2, "GPX and KML: GPSBabel"},
      {"auto, found, gpx only", TrackWriter::Auto, true, true, false, 1, "GPX: GPSBabel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form.memo.clear();
    gpsbabel.calls.clear();
    std::filesystem::remove("w.gpx");
    std::filesystem::remove("w.kml");
    gpsbabel.behave = [&](const std::vector<std::string>& args) {
      if (!c.gpsbabelFound) return ProgramOutcome{S::NotFound, -1, {}};
      test::WriteText(args.back(), "by gpsbabel");
      return ProgramOutcome{S::Exited, 0, {}};
    };
    ConversionOptions options;
    options.writer = c.writer;
    options.gpx = c.gpx;
    options.kml = c.kml;
    const ConversionResult result = form.Present(
        converter.ConvertLog(Input("w.sbp", test::Records({{.lat = 1, .bpm = 71}, {.lat = 2, .bpm = 72}})), options));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(form.memo, (std::vector<std::string>{"converting...", c.line, "w.kml(plt,nmea,gpx) files generated"}));
    EXPECT_EQ(gpsbabel.calls.size(), c.gpsbabelCalls);
    const bool native = c.writer == TrackWriter::Native || !c.gpsbabelFound;
    EXPECT_EQ(test::Exists("w.gpx"), c.gpx);
    EXPECT_EQ(test::Exists("w.kml"), c.kml);
    if (c.gpx) {
      EXPECT_EQ(test::ReadFileBytes("w.gpx").find("<gpxtpx:hr>72</gpxtpx:hr>") != std::string::npos, native);
    }
    if (c.kml) {
      EXPECT_EQ(test::ReadFileBytes("w.kml").find("<width>5</width>") != std::string::npos, native);
    }
  }
}

// The native writers asked for (the window's check box).
TEST_F(ConversionRun, NativeWriterCheckBox) {
  options.writer = TrackWriter::Native;
  ASSERT_EQ(Convert(Input("box.sbp", ThreePoints())), 0);
  EXPECT_TRUE(gpsbabel.calls.empty());
  EXPECT_EQ(form.memo, (std::vector<std::string>{"converting...", "GPX and KML: native writer",
                                                 "box.kml(plt,nmea,gpx) files generated"}));
  EXPECT_NE(test::ReadFileBytes("box.gpx").find("<gpx version=\"1.1\""), std::string::npos);
}

// A GPX or KML file the native writer cannot write fails the conversion,
// naming the file; nothing is left under its name.
TEST_F(ConversionRun, NativeWriterFailureNamesTheFile) {
  std::filesystem::create_directories("n.kml/inner");
  ConversionOptions options;
  options.writer = TrackWriter::Native;
  const ConversionResult result = form.Present(converter.ConvertLog(Input("n.sbp", ThreePoints()), options));
  EXPECT_EQ(result.code, kConvertTrackFileFailed);
  EXPECT_EQ(result.detail, "GPX or KML file");
  ASSERT_EQ(form.memo.size(), 2u);
  EXPECT_EQ(form.memo[1].rfind("cannot write n.kml: ", 0), 0u) << form.memo[1];
  EXPECT_EQ(form.boxes, (std::vector<std::string>{" Failed to generate KML file!"}));
  EXPECT_TRUE(test::Exists("n.gpx"));
  EXPECT_FALSE(test::Exists("n.kml.part"));
  EXPECT_TRUE(gpsbabel.calls.empty());
}

}  // namespace
}  // namespace kelvo
