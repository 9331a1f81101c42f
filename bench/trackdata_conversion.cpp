// The largest log (8 MiB, 262,144 records): our NMEA and PLT writers against
// GPSBabel turning that NMEA file into GPX, and a whole `kelvo convert` run
// against GPSBabel's own two runs. The log is generated here, in a temporary
// folder that is removed afterwards.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
int Run(const std::vector<std::string>& argv, const std::string& workDir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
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
  if (!haveKelvo) {
    std::printf("%s is not built; no whole-run figure\n", kelvo.c_str());
  } else {
    std::printf("kelvo convert, whole run        %.3f s\n", whole);
    std::printf("ratio whole run / gpsbabel own  %.3f  (goal: at most 0.65)\n", whole / gpsbabelOwn);
  }
  fs::remove_all(dir);
  return 0;
}
