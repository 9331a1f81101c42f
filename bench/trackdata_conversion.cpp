// The largest log (8 MiB, 262,144 records): our NMEA and PLT writers against
// GPSBabel turning that NMEA file into GPX, a whole `kelvo convert` run
// against GPSBabel's own two runs, and our GPX and KML writers against those
// two runs, with the memory a native `kelvo convert` takes above its start
// for an eighth of the log, for all of it, and for a log longer than the
// largest (320,000 records); and a whole `kelvo show --csv` run against a
// plain C++ writer of the same bytes. The logs are generated here, in a
// temporary folder that is removed afterwards.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "trackdata/gpx_writer.h"
#include "trackdata/kml_writer.h"
#include "trackdata/sbp_record.h"
#include "trackdata/track_writers.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using kelvo::kWriterBatchRecords;
using kelvo::kWriterBufferBytes;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Put(std::vector<uint8_t>& out, size_t at, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A track of one point per second over about three days.
std::vector<uint8_t> MakeLog(size_t records) {
  std::vector<uint8_t> log(records * 32);
  for (size_t i = 0; i < records; ++i) {
    const size_t at = i * 32;
    const unsigned t = static_cast<unsigned>(i);
    const unsigned day = 1 + (t / 86400) % 28, hour = (t / 3600) % 24, minute = (t / 60) % 60, second = t % 60;
    log[at] = static_cast<uint8_t>(4 + i % 10);
    log[at + 1] = static_cast<uint8_t>(6 + i % 7);
    Put(log, at + 2, (i * 250) % 1000, 2);
    Put(log, at + 4, kelvo::PackDateTime(12, 3, day, hour, minute, second), 4);
    Put(log, at + 12, static_cast<uint32_t>(static_cast<int32_t>(225000000 + 1000 * std::sin(i * 0.001) * 3000)), 4);
    Put(log, at + 16, static_cast<uint32_t>(static_cast<int32_t>(1202500000 + static_cast<int32_t>(i) * 37)), 4);
    Put(log, at + 20, static_cast<uint32_t>(static_cast<int32_t>(10000 + (i % 5000) * 3)), 4);
    Put(log, at + 24, 100 + i % 900, 2);
    Put(log, at + 26, (i * 7) % 36000, 2);
    log[at + 30] = i % 3600 == 0 ? 0x08 : 0;
  }
  return log;
}

// Runs a program from an argument list and waits; -1 when it could not run.
// Its standard output goes to `output` (a file in workDir), or nowhere.
int Run(const std::vector<std::string>& argv, const std::string& workDir, const std::string& output = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  if (output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  std::vector<char*> args;
  std::vector<std::string> copy = argv;
  for (std::string& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `bench_trackdata_conversion --peak-rss FILE PROGRAM ARGS...`: runs the
// program and writes its largest resident size (KB) to FILE. A child started
// from this large process would report this process's size with its own (a
// process keeps the largest size of the memory it replaced when it starts a
// program), so the measured program is started by this small helper instead.
int PeakRssHelper(char** argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return 1;
  std::ofstream(argv[2]) << usage.ru_maxrss << "\n";
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The largest resident size of a program run, in KB; -1 when it failed.
long PeakRssKb(std::vector<std::string> argv, const std::string& workDir) {
  const std::string file = workDir + "/peak-rss.txt";
  argv.insert(argv.begin(), {std::filesystem::read_symlink("/proc/self/exe").string(), "--peak-rss", file});
  if (Run(argv, workDir) != 0) return -1;
  long kb = -1;
  std::ifstream(file) >> kb;
  return kb;
}

// The CSV listing of `kelvo show --csv` as a plain C++ program writes it:
// std::to_chars into one buffer, written in large pieces. What the listing
// is measured against.
class PlainCsvWriter {
 public:
  explicit PlainCsvWriter(std::FILE* out) : out_(out), buffer_(1 << 20) {}
  ~PlainCsvWriter() { Flush(); }

  void Header() {
    Text("VUD-U2,HDOP,SVID#,Msec,UTC,SVID List,Lat,Lon,Alt,SOG,COG,Climb Rate,Flags,BPM\n");
  }
  void Row(const kelvo::SbpRecord& r, uint32_t row) {
    if (buffer_.size() - used_ < 512) Flush();
    Number(row);
    Char(',');
    Number(r.hdop() / 5);
    Char('.');
    Number((r.hdop() % 5) * 2);
    Char(',');
    Number(r.svidCount());
    Char(',');
    Number(r.msec());
    Char(',');
    kelvo::PointTime t = kelvo::DecodePackedDateTime(r.utc()).time;
    if (t.second >= 60) t = kelvo::PointTime{8, 1, 1, 0, 0, 0};
    Padded(2000 + t.yearOffset, 4);
    Char('-');
    Padded(t.month, 2);
    Char('-');
    Padded(t.day, 2);
    Char(' ');
    Padded(t.hour, 2);
    Char(':');
    Padded(t.minute, 2);
    Char(':');
    Padded(t.second, 2);
    Char(',');
    Hex(r.svidList(), 8);
    Char(',');
    Number(r.lat());
    Char(',');
    Number(r.lon());
    Char(',');
    Number(r.alt());
    Char(',');
    Fixed2(kelvo::SpeedKnots(r.sog()));
    Char(',');
    Number(r.cog() / 100);
    Char('.');
    Padded(r.cog() % 100, 2);
    Char(',');
    Number(r.climbRate());
    Char(',');
    Hex(r.flags(), 2);
    Char(',');
    Number(r.bpm());
    Char('\n');
  }

 private:
  void Flush() {
    std::fwrite(buffer_.data(), 1, used_, out_);
    used_ = 0;
  }
  void Char(char c) { buffer_[used_++] = c; }
  void Text(const char* text) {
    while (*text) Char(*text++);
  }
  template <typename T>
  void Number(T value) {
    used_ = static_cast<size_t>(std::to_chars(buffer_.data() + used_, buffer_.data() + buffer_.size(), value).ptr -
                                buffer_.data());
  }
  void Padded(unsigned value, int digits) {
    char tmp[16];
    const int n = static_cast<int>(std::to_chars(tmp, tmp + sizeof tmp, value).ptr - tmp);
    for (int i = n; i < digits; ++i) Char('0');
    for (int i = 0; i < n; ++i) Char(tmp[i]);
  }
  void Hex(uint32_t value, int digits) {
    char tmp[16];
    const int n = static_cast<int>(std::to_chars(tmp, tmp + sizeof tmp, value, 16).ptr - tmp);
    for (int i = n; i < digits; ++i) Char('0');
    for (int i = 0; i < n; ++i) Char(tmp[i]);
    Char('h');
  }
  void Fixed2(double value) {
    used_ = static_cast<size_t>(std::to_chars(buffer_.data() + used_, buffer_.data() + buffer_.size(), value,
                                              std::chars_format::fixed, 2)
                                    .ptr -
                                buffer_.data());
  }

  std::FILE* out_;
  std::vector<char> buffer_;
  size_t used_ = 0;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

template <typename F>
double Best(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    best = std::min(best, Seconds(Clock::now() - start));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::string(argv[1]) == "--peak-rss") return PeakRssHelper(argv);
  // Rounds of the GPSBabel measurements (each takes GPSBabel's time twice).
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
  namespace fs = std::filesystem;
  const size_t records = kelvo::kMaxLoadBytes / 32;
  const std::vector<uint8_t> log = MakeLog(records);
  char tmpl[] = "/tmp/kelvo-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string dir = tmpl;
  std::ofstream(dir + "/big.sbp", std::ios::binary)
      .write(reinterpret_cast<const char*>(log.data()), static_cast<std::streamsize>(log.size()));

  // Our writers: all batches of both passes, each batch written to its file.
  const kelvo::SbpRecordView all = kelvo::SbpRecordView::Over(log.data(), log.size());
  std::vector<char> buffer(kWriterBufferBytes);
  size_t nmeaBytes = 0, pltBytes = 0;
  const double writers = Best(3, [&] {
    std::FILE* nmea = std::fopen((dir + "/big.NMEA").c_str(), "wb");
    std::FILE* plt = std::fopen((dir + "/big.plt").c_str(), "wb");
    nmeaBytes = pltBytes = 0;
    for (size_t first = 0; first < all.size(); first += kWriterBatchRecords) {
      const size_t n = kelvo::WriteNmeaBatch(all.Slice(first, kWriterBatchRecords), buffer.data(), buffer.size());
      std::fwrite(buffer.data(), 1, n, nmea);
      nmeaBytes += n;
    }
    for (size_t first = 0; first < all.size(); first += kWriterBatchRecords) {
      const size_t n = kelvo::WritePltBatch(all.Slice(first, kWriterBatchRecords), buffer.data(), buffer.size(),
                                            first == 0);
      std::fwrite(buffer.data(), 1, n, plt);
      pltBytes += n;
    }
    std::fclose(nmea);
    std::fclose(plt);
  });
  const double formatting = Best(3, [&] {
    for (size_t first = 0; first < all.size(); first += kWriterBatchRecords) {
      kelvo::WriteNmeaBatch(all.Slice(first, kWriterBatchRecords), buffer.data(), buffer.size());
      kelvo::WritePltBatch(all.Slice(first, kWriterBatchRecords), buffer.data(), buffer.size(), first == 0);
    }
  });
  std::printf("records                         %zu (%zu bytes of log)\n", records, log.size());
  std::printf("our writers, text only          %.3f s\n", formatting);
  std::printf("our NMEA + PLT writers          %.3f s  (%.1f MB NMEA, %.1f MB PLT)\n", writers, nmeaBytes / 1e6,
              pltBytes / 1e6);

  // Our GPX and KML writers, segments split as the logger marked them.
  bool nativeOk = true;
  const double native = Best(3, [&] {
    nativeOk = kelvo::WriteGpxFile(all, dir + "/big.gpx", {"big", true}).ok &&
               kelvo::WriteKmlFile(all, dir + "/big.kml", {"big", true}).ok && nativeOk;
  });
  if (!nativeOk) std::printf("the native writers failed\n");
  std::printf("our GPX + KML writers           %.3f s  (%.1f MB GPX, %.1f MB KML)\n", native,
              fs::file_size(dir + "/big.gpx") / 1e6, fs::file_size(dir + "/big.kml") / 1e6);

  const std::vector<std::string> gpx = {"gpsbabel", "-t", "-i", "nmea", "-f", "big.NMEA", "-o", "gpx", "-F", "gb.gpx"};
  const std::vector<std::string> kml = {"gpsbabel", "-t", "-i", "nmea", "-f", "big.NMEA", "-o",
                                        "kml,lines=1,points=0,line_width=5,line_color=A00000A0,floating=0", "-F",
                                        "gb.kml"};
  // GPSBabel's runs and the whole run are interleaved and the best of each
  // kept, so that other load on the machine falls on both alike.
  const std::string kelvo = std::string(KELVO_BIN_DIR) + "/kelvo";
  const bool haveKelvo = fs::exists(kelvo);
  double gpxTime = 1e30, kmlTime = 1e30, whole = 1e30;
  int status = 0;
  for (int round = 0; round < rounds; ++round) {
    gpxTime = std::min(gpxTime, Best(1, [&] { status = Run(gpx, dir); }));
    if (status != 0) {
      std::printf("gpsbabel could not convert the NMEA file (status %d); is it installed?\n", status);
      fs::remove_all(dir);
      return 1;
    }
    kmlTime = std::min(kmlTime, Best(1, [&] { status = Run(kml, dir); }));
    if (haveKelvo) {
      whole = std::min(whole, Best(1, [&] { status = Run({kelvo, "convert", "big.sbp"}, dir); }));
      if (status != 0) std::printf("kelvo convert ended with exit code %d\n", status);
    }
  }
  std::printf("gpsbabel NMEA -> GPX            %.3f s\n", gpxTime);
  std::printf("ratio gpsbabel / our writers    %.1f  (goal: at least 30)\n", gpxTime / writers);
  const double gpsbabelOwn = gpxTime + kmlTime;
  std::printf("gpsbabel GPX + KML runs         %.3f s\n", gpsbabelOwn);
  std::printf("ratio our GPX + KML / gpsbabel  %.4f  (goal: at most 0.05)\n", native / gpsbabelOwn);
  if (!haveKelvo) {
    std::printf("%s is not built; no whole-run or memory figure\n", kelvo.c_str());
  } else {
    std::printf("kelvo convert, whole run        %.3f s\n", whole);
    std::printf("ratio whole run / gpsbabel own  %.3f  (goal: at most 0.65)\n", whole / gpsbabelOwn);

    // Memory: the largest resident size of a native run, less that of the
    // same run on a log of one point (the process's start), for an eighth of
    // the log, for all of it and for a longer log. The writers read the log
    // batch by batch, as often as they walk it: what they take does not grow
    // with it.
    std::ofstream(dir + "/one.sbp", std::ios::binary).write(reinterpret_cast<const char*>(log.data()), 32);
    std::ofstream(dir + "/eighth.sbp", std::ios::binary)
        .write(reinterpret_cast<const char*>(log.data()), static_cast<std::streamsize>(log.size() / 8));
    const size_t longRecords = 320000;
    {
      const std::vector<uint8_t> longLog = MakeLog(longRecords);
      std::ofstream(dir + "/long.sbp", std::ios::binary)
          .write(reinterpret_cast<const char*>(longLog.data()), static_cast<std::streamsize>(longLog.size()));
    }
    const std::vector<std::string> nativeRun = {kelvo, "convert", "--writer", "native", "--split"};
    auto withFile = [&](const char* file) {
      std::vector<std::string> args = nativeRun;
      args.push_back(file);
      return args;
    };
    const long startKb = PeakRssKb(withFile("one.sbp"), dir);
    const long eighthKb = PeakRssKb(withFile("eighth.sbp"), dir);
    const long wholeKb = PeakRssKb(withFile("big.sbp"), dir);
    const long longKb = PeakRssKb(withFile("long.sbp"), dir);
    if (startKb < 0 || eighthKb < 0 || wholeKb < 0 || longKb < 0)
      std::printf("kelvo convert --writer native failed\n");
    std::printf("native run above start, 1/8    %.1f MB  (%zu points)\n", (eighthKb - startKb) / 1024.0, records / 8);
    std::printf("native run above start, whole  %.1f MB  (goal: at most 20; %zu points, %.1f MB of log)\n",
                (wholeKb - startKb) / 1024.0, records, log.size() / 1048576.0);
    std::printf("native run above start, long   %.1f MB  (%zu points, %.1f MB of log)\n", (longKb - startKb) / 1024.0,
                longRecords, longRecords * 32 / 1048576.0);
    std::printf("growth from 1/8 to the long log %.2f MB for %zu more points\n", (longKb - eighthKb) / 1024.0,
                longRecords - records / 8);
  }

  // `kelvo show --csv` against a plain writer of the same bytes, each
  // writing the listing to a file; the best of five runs of each.
  if (!haveKelvo) {
    std::printf("%s is not built; no show --csv figure\n", kelvo.c_str());
  } else {
    const double plain = Best(5, [&] {
      std::FILE* out = std::fopen((dir + "/plain.csv").c_str(), "wb");
      {
        PlainCsvWriter writer(out);
        writer.Header();
        uint32_t row = 0;
        for (const kelvo::SbpRecord r : all) writer.Row(r, ++row);
      }
      std::fclose(out);
    });
    const double show = Best(5, [&] { status = Run({kelvo, "show", "--csv", "big.sbp"}, dir, "show.csv"); });
    const bool same = ReadAll(dir + "/show.csv") == ReadAll(dir + "/plain.csv");
    std::printf("kelvo show --csv, whole run     %.3f s  (%.1f MB)\n", show, fs::file_size(dir + "/show.csv") / 1e6);
    std::printf("plain writer, same bytes        %.3f s%s\n", plain, same ? "" : "  (NOT the same bytes)");
    std::printf("ratio show --csv / plain writer %.2f  (goal: at most 2)\n", show / plain);
  }
  fs::remove_all(dir);
  return 0;
}
