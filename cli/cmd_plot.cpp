// kelvo plot: the picture of an SBP log's track, as SVG text or (Linux) PNG.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "cli/command.h"
#include "cli/context.h"
#include "cli/interrupt.h"
#include "cli/runner.h"
#include "files/file_kind.h"
#include "files/part_file.h"
#include "trackdata/sbp_reader.h"
#include "trackdata/sbp_record.h"
#include "trackdata/sbp_record_source.h"
#include "trackdata/track_file_output.h"
#include "trackdata/track_picture.h"
#include "trackdata/track_stats.h"
#include "trackdata/track_writers.h"

#ifndef _WIN32
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include "app/qt/track_painter.h"
#endif

namespace kelvo::cli {
namespace {

// Draws the track of one log into a picture file. RunPlot checks all arguments first, loads the
// log, computes the statistics together with a mark per point, and lays both out as a
// TrackPicture. That one layout then goes to the SVG text or to WritePng, so both formats show the
// same drawing. The output is opened only after the log has been read, so an unreadable log leaves
// an existing picture alone.
constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 800;
// Both limits are themselves allowed sizes, and the usage message quotes them from here.
constexpr int kLeastSide = 200;
constexpr int kMostSide = 8000;

// "WxH" with each side kLeastSide..kMostSide.
bool ParseSize(const std::string& text, int& width, int& height) {
  // Splits at the first x of either case: "1000x800" gives 1000 and 800.
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  const auto w = ParseInteger(text.substr(0, x));
  const auto h = ParseInteger(text.substr(x + 1));
  // The range is tested before the casts, so neither side can overflow an int. On failure width
  // and height stay untouched.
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
// Starting the offscreen platform, Qt looks for a display server's socket in
// the runtime folder and warns when XDG_RUNTIME_DIR is not set (as in a
// service or a container). A picture needs no display: that one warning is
// not passed on; every other message is.
QtMessageHandler passOn = nullptr;

void WithoutRuntimeFolderWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR"))) return;
  if (passOn != nullptr) {
    passOn(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

// The message filter above for as long as it lives.
class QuietRuntimeFolder {
 public:
  QuietRuntimeFolder() { passOn = qInstallMessageHandler(&WithoutRuntimeFolderWarning); }
  ~QuietRuntimeFolder() { qInstallMessageHandler(passOn); }
  QuietRuntimeFolder(const QuietRuntimeFolder&) = delete;
  QuietRuntimeFolder& operator=(const QuietRuntimeFolder&) = delete;
};

// Qt paints text only with a GUI application; the command line has at most a
// core one (made in main for every other command), so plot makes its own on
// the offscreen platform when there is none.
bool WritePng(const TrackPicture& picture, const std::string& path, std::string& why) {
  const QuietRuntimeFolder quiet;
  // The application takes the arguments it knows out of the list: a fresh
  // list for each, which outlives it.
  int argc = 3;
  char arg0[] = "kelvo", arg1[] = "-platform", arg2[] = "offscreen";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  std::unique_ptr<QGuiApplication> app;
  if (QCoreApplication::instance() == nullptr) {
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
  // The name's extension may be anything: the format is named.
  if (!image.save(QString::fromStdString(path), "PNG")) {
    why = "cannot be written";
    return false;
  }
  return true;
}
#endif

// Writes the picture under its part name; it takes its name only when whole
// and not interrupted, so an earlier picture of that name stays otherwise.
// False with `why` when it could not be written; `interrupted` when a signal
// came first.
bool WritePicture(const TrackPicture& picture, const std::string& output, const std::string& ext, std::string& why,
                  bool& interrupted) {
  interrupted = false;
  if (ext == ".svg") {
    TrackFileOutput file(output);
    const std::string svg = TrackPictureSvg(picture);
    file.Write(svg.data(), svg.size());
    if (Interrupted()) {
      interrupted = true;
      return false;  // the part file goes with `file`
    }
    if (!file.Commit()) why = "cannot be written: " + file.cause();
    return why.empty();
  }
#ifndef _WIN32
  PartFile file(output);
  if (const std::string refusal = file.Refusal(); !refusal.empty()) {
    why = "cannot be written: " + refusal;
    return false;
  }
  file.Own();
  if (!WritePng(picture, file.part(), why)) return false;
  if (Interrupted()) {
    interrupted = true;
    return false;
  }
  if (const std::string cause = file.Place(); !cause.empty()) why = "cannot be written: " + cause;
  return why.empty();
#else
  why = "cannot be written";
  return false;
#endif
}

Plan RunPlot(Context& ctx, const Arguments& args) {
  const std::string& output = args.Value("--output");
  const std::string& sizeText = args.Value("--size");
  auto usage = [&](const std::string& why) { return Usage(ctx, why); };
  if (args.Positional().size() != 1) return usage("give one SBP file");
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

  // A FIFO or a device would block the picture or never end.
  if (const std::string notRegular = NonRegularFileText(output); !notRegular.empty()) return Refused(ctx, notRegular);
  // Ctrl-C or SIGTERM: no picture is left half-written.
  InstallInterruptHandlers();

  const std::string& path = args.Positional()[0];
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
  bool interrupted = Interrupted();
  if (!interrupted && !WritePicture(picture, output, ext, why, interrupted) && !interrupted) {
    ctx.Error("kelvo plot: " + output + " " + why);
    return kExitFailed;
  }
  if (interrupted) {
    ctx.Error("kelvo plot: interrupted; " + output + " was not written (an earlier file of that name is as it was)");
    return kExitInterrupted;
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
  return {
      .name = "plot",
      .arguments = "FILE -o PICTURE.svg|PICTURE.png [--size WxH]",
      .help = "Draws the track of an SBP log file: the line on a plane (longitude scaled\n"
              "by the cosine of the mean latitude), start and end marks, a scale bar in km\n"
              "and, below it, the altitude, speed and heart rate over time, each only when\n"
              "the log has it. Points left out of the statistics (see stats) are not drawn.\n"
              "A log without a valid fix gives a picture saying \"no position in this log\".\n"
              "A part of a record at the end of the file is ignored with a warning.\n"
              "PNG is written on Linux only; the Windows build writes SVG. The picture is\n"
              "written as PICTURE.part and takes its name only when whole; Ctrl-C (exit\n"
              "130, SIGTERM 143) leaves an earlier picture as it was.",
      .options = {{.name = "--output",
                   .alias = "-o",
                   .value = "PICTURE",
                   .help = "the file to write, replaced once the new one is whole;\n"
                           "a FIFO, a device or a folder is refused",
                   .values = Values::FilesOf("@(svg|png)")},
                  {.name = "--size", .value = "WxH", .help = "the picture's size in pixels (default 1000x800)"}},
      .manual = "A FIFO, a device or a folder given with -o is refused with exit 2. Each\n"
                "side of --size is " + std::to_string(kLeastSide) + " to " + std::to_string(kMostSide) + " pixels.",
      .json = {{"file", "the picture written"},
               {"width", "its width in pixels"},
               {"height", "its height in pixels"},
               {"points", "the points of the log"},
               {"pointsDrawn", "the points drawn"}},
      .usage = UsageLine::Synopsis,
      .operands = Values::FilesOf("sbp"),
      .run = RunPlot,
  };
}

}  // namespace kelvo::cli
