// kelvo plot: the picture of an SBP log's track, as SVG text or (Linux) PNG.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/context.h"
#include "trackdata/sbp_reader.h"
#include "trackdata/sbp_record.h"
#include "trackdata/sbp_record_source.h"
#include "trackdata/track_picture.h"
#include "trackdata/track_stats.h"
#include "trackdata/track_writers.h"

#ifndef _WIN32
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "frontend/track_painter.h"
#endif

namespace kelvo::cli {
namespace {

constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 800;
constexpr int kLeastSide = 200;
constexpr int kMostSide = 8000;

// "WxH" with each side kLeastSide..kMostSide.
bool ParseSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  const auto w = ParseInteger(text.substr(0, x));
  const auto h = ParseInteger(text.substr(x + 1));
  if (!w || !h || *w < kLeastSide || *w > kMostSide || *h < kLeastSide || *h > kMostSide) return false;
  width = static_cast<int>(*w);
  height = static_cast<int>(*h);
  return true;
}

std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

#ifndef _WIN32
// Qt paints text only with a GUI application; the command line has at most a
// core one (made in main for every other command), so plot makes its own on
// the offscreen platform when there is none.
bool WritePng(const TrackPicture& picture, const std::string& path, std::string& why) {
  std::unique_ptr<QGuiApplication> app;
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 3;
    static char arg0[] = "kelvo", arg1[] = "-platform", arg2[] = "offscreen";
    static char* argv[] = {arg0, arg1, arg2, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    why = "no painting here (the program runs without Qt's GUI application)";
    return false;
  }
  QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    PaintTrackPicture(painter, picture);
  }
  if (!image.save(QString::fromStdString(path), "PNG")) {
    why = "cannot be written";
    return false;
  }
  return true;
}
#endif

int RunPlot(Context& ctx, const std::vector<std::string>& args) {
  std::string output, sizeText;
  ArgParser parser;
  parser.Option("--output", &output, "-o").Option("--size", &sizeText);
  auto usage = [&](const std::string& why) {
    ctx.Error("kelvo plot: " + why);
    std::fputs("usage: kelvo plot FILE -o PICTURE.svg|PICTURE.png [--size WxH]\n", ctx.err);
    return kExitUsage;
  };
  if (!parser.Parse(args)) return usage(parser.Error());
  if (parser.Positional().size() != 1) return usage("give one SBP file");
  if (output.empty()) return usage("give the picture's file with -o");
  int width = kDefaultWidth, height = kDefaultHeight;
  if (!sizeText.empty() && !ParseSize(sizeText, width, height))
    return usage("bad size '" + sizeText + "': give WxH, each " + std::to_string(kLeastSide) + " to " +
                 std::to_string(kMostSide));
  const std::string ext = LowerExtension(output);
#ifdef _WIN32
  if (ext != ".svg") return usage("the picture must be .svg (PNG needs the Linux build)");
#else
  if (ext != ".svg" && ext != ".png") return usage("the picture must be .svg or .png");
#endif

  const std::string& path = parser.Positional()[0];
  // Read in pieces, twice: once for the figures, once more into the lines,
  // which are reduced to the pixels drawn as the fixes come.
  SbpFileReader reader(path);
  if (reader.code() != kLoadOk) {
    ctx.Error("kelvo plot: " + path +
              (reader.code() == kLoadCannotOpen ? " cannot be opened" : " holds nothing to read"));
    return kExitFailed;
  }
  if (const uint32_t trailing = reader.TrailingBytes(); trailing != 0)
    ctx.feedback.MemoLine(PartRecordWarning(path, trailing));
  SbpRecordSource records(reader, kWriterBatchRecords);
  const TrackStats stats = ComputeTrackStats(records);
  const TrackPicture picture =
      TrackPicture::Layout(records, stats, width, height, std::filesystem::path(path).filename().string());
  if (records.failed()) {
    ctx.Error("kelvo plot: " + path + " could not be read to its end; " + output + " was not written");
    return kExitFailed;
  }

  std::string why;
  bool written = false;
  if (ext == ".svg") {
    const std::string svg = TrackPictureSvg(picture);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    written = static_cast<bool>(out.write(svg.data(), static_cast<std::streamsize>(svg.size())));
    if (written) written = static_cast<bool>(out.flush());
    if (!written) why = "cannot be written";
  }
#ifndef _WIN32
  if (ext == ".png") written = WritePng(picture, output, why);
#endif
  if (!written) {
    ctx.Error("kelvo plot: " + output + " " + why);
    return kExitFailed;
  }
  char line[64];
  std::snprintf(line, sizeof line, ": %dx%d, %u of %u points drawn", width, height, stats.used, stats.points);
  ctx.Result(output + line + (stats.HasPosition() ? "" : " (no position in this log)"));
  if (ctx.options.json) {
    ctx.json().Key("file").String(output).Key("width").Number(width).Key("height").Number(height);
    ctx.json().Key("points").Number(stats.points).Key("pointsDrawn").Number(stats.used);
  }
  return kExitOk;
}

}  // namespace

Command PlotCommand() {
  return {"plot", "plot FILE -o PICTURE.svg|PICTURE.png [--size WxH]",
          "Draws the track of an SBP log file: the line on a plane (longitude scaled\n"
          "by the cosine of the mean latitude), start and end marks, a scale bar in km\n"
          "and, below it, the altitude, speed and heart rate over time, each only when\n"
          "the log has it. Points left out of the statistics (see stats) are not drawn.\n"
          "A log without a valid fix gives a picture saying \"no position in this log\".\n"
          "A part of a record at the end of the file is ignored with a warning.\n"
          "PNG is written on Linux only; the Windows build writes SVG.\n"
          "  -o, --output PICTURE  the file to write, replaced if it exists\n"
          "  --size WxH            the picture's size in pixels (default 1000x800)",
          RunPlot};
}

}  // namespace kelvo::cli
