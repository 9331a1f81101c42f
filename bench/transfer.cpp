// Log download throughput against kelvo-sim, and the point grid's intake.
//
//   bench_transfer [POINTS]      (default 65536 points = 2 MB of log)
//
// 1. Paced: the simulator sends at 460800 bps; the download's time against
//    the line's ceiling for every frame byte exchanged (requests and replies,
//    10 bits a byte), as a ratio (1.0 = the line never idles).
// 2. Unpaced: the same download as fast as the pty carries it, in bytes/s.
// 3. Grid: 262,144 points handed to FillPointGrid in 8 KB blocks: time, the
//    memory it holds, and the time to format one screenful of cells.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "device/connection.h"
#include "recorded_feedback.h"
#include "protocol/packet_link.h"
#include "platform/posix_serial.h"
#include "platform/system_clock.h"
#include "sim_harness.h"
#include "trackdata/point_grid.h"
#include "transfer/log_download.h"

namespace {

using Clock = std::chrono::steady_clock;

// Starts out as a failure: a run whose port never opened comes back with `ok` false and zero
// counts, so the caller has to test `ok` before it divides by `seconds`.
struct DownloadRun {
  bool ok = false;
  double seconds = 0;
  uint32_t bytes = 0;
  uint32_t requests = 0;
};

// Builds the whole download stack by hand on one device path, bottom up, each layer holding on to
// the one before it, and times a single DownloadLog call. Construction, opening and closing of the
// port stay outside the measured span.
DownloadRun Download(const std::string& device, uint32_t points, const std::string& file) {
  kelvo::RecordedFeedback form;
  kelvo::SteadyClock clock;
  kelvo::NoMessagePump pump;
  // The resolver ignores the name it is asked for and hands back `device`, so "COM1" below leads
  // to the simulator's link.
  kelvo::PosixSerialBackend serial(
      [device](const std::string&) -> std::optional<std::string> { return device; });
  kelvo::SerialChannel channel(serial, clock, pump, form);
  kelvo::PacketLink link(channel, form);
  kelvo::Connection connection(link, form);
  kelvo::PointGrid grid;
  kelvo::LogDownload download(connection, grid);
  channel.rxDumpMuted = true;
  channel.openPort = channel.OpenSerialPort("COM1", "460800,N,8,1", channel.port, kelvo::kRingSize,
                                            kelvo::kReadBufferSize);
  DownloadRun run;
  if (channel.openPort == nullptr) return run;
  // The size of the log is set here directly instead of being asked from the device. A point takes
  // 32 bytes, so the default 65536 points make a capacity of 2,097,152 bytes.
  connection.deviceInfo.pointsLogged = points;
  connection.deviceInfo.logCapacity = points * 32u;
    form.defaultAnswer = true;
  const auto start = Clock::now();
  const kelvo::DownloadResult result = download.DownloadLog(kelvo::DownloadRequest{file});
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.ok = result.ok();
  run.bytes = result.bytesKept;
  // The request count is recovered from the memo: each line longer than two characters that opens
  // with '(' adds one. The line ceiling in main rests on this, so a change to the wording of those
  // memo lines changes the ratios.
  for (const std::string& m : form.memo) run.requests += m.size() > 2 && m[0] == '(';
  channel.CloseSerialPort(channel.openPort);
  return run;
}

// Resident memory of this process in KB, from the second field of statm, which counts pages: 500
// pages of 4096 bytes give 2000. Returns 0 when the file cannot be opened or parsed.
long RssKb() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  long pages = 0, rss = 0;
  if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
  std::fclose(f);
  return rss * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t points = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 65536;
  const std::string dir = std::filesystem::temp_directory_path() / ("bench-transfer-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string pts = std::to_string(points);

  // Grid first, before the downloads allocate anything.
  {
    const uint32_t n = 262144;
    std::vector<uint8_t> records(static_cast<size_t>(n) * 32);
    // A fixed pattern, the same on every run, so the checksum printed below can be compared
    // between runs. Writing it also makes these 8 MB resident before `before` is read, which keeps
    // them out of the grid's growth.
    for (size_t i = 0; i < records.size(); ++i) records[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    const long before = RssKb();
    kelvo::PointGrid grid;
    const auto t0 = Clock::now();
    // The call without data passes the full count and comes before the blocks; 1024 blocks of 256
    // records (8192 bytes each) follow.
    grid.FillPointGrid(nullptr, n);
    for (uint32_t at = 0; at < n; at += 256) grid.FillPointGrid(records.data() + static_cast<size_t>(at) * 32, 256);
    const double fill = std::chrono::duration<double>(Clock::now() - t0).count();
    const long after = RssKb();
    const auto t1 = Clock::now();
    // The summed lengths are printed, so the formatting has a result that is used and cannot be
    // dropped as dead work.
    size_t chars = 0;
    for (uint32_t row = 100000; row < 100040; ++row)
      for (int col = 0; col < grid.ColCount(); ++col) chars += grid.Cell(col, row).size();
    const double screen = std::chrono::duration<double>(Clock::now() - t1).count();
    std::printf("grid: %u points filled in %.1f ms (%u rows, cum=%08x); holds %.1f MB of records, "
                "resident +%.1f MB; 40 rows x 15 cells formatted in %.3f ms (%zu chars)\n",
                n, fill * 1e3, grid.RowCount(), grid.cum, grid.BytesHeld() / 1048576.0,
                (after - before) / 1024.0, screen * 1e3, chars);
  }

  const double baud = 460800.0;
  // Each pass has its own simulator on the same link path; the first one is destroyed at the end
  // of its pass, before the second is started.
  for (const bool paced : {true, false}) {
    std::vector<std::string> args = {"--link", dir + "/dev", "--points", pts};
    if (paced) args.push_back("--pace");
    kelvo::test::SimProcess sim(args);
    if (!sim.ready()) {
      std::fprintf(stderr, "bench_transfer: kelvo-sim did not start\n");
      return 1;
    }
    const DownloadRun run = Download(sim.link(), points, dir + "/out.sbp");
    if (!run.ok) {
      std::fprintf(stderr, "bench_transfer: the %s download failed\n", paced ? "paced" : "unpaced");
      return 1;
    }
    // Each request adds 9 bytes around its reply and 15 bytes of its own. With 2,097,152 bytes in
    // 1024 requests that is 2,121,728 bytes, or 46.04 s at 10 bits a byte; a run of 46.5 s then
    // has a ratio of 0.990.
    const double replyBytes = run.bytes + 9.0 * run.requests;
    const double requestBytes = 15.0 * run.requests;
    const double ceilingAll = (replyBytes + requestBytes) * 10.0 / baud;
    const double ceilingReplies = replyBytes * 10.0 / baud;
    if (paced) {
      std::printf("paced download at 460800 bps: %u bytes in %u requests, %.2f s; line ceiling %.2f s "
                  "(requests and replies) -> ratio %.3f; replies alone %.2f s -> ratio %.3f (goal >= 0.98)\n",
                  run.bytes, run.requests, run.seconds, ceilingAll, ceilingAll / run.seconds, ceilingReplies,
                  ceilingReplies / run.seconds);
    } else {
      std::printf("unpaced download: %u bytes in %.3f s -> %.2f MB/s (%.0f bytes/s)\n", run.bytes,
                  run.seconds, run.bytes / run.seconds / 1e6, run.bytes / run.seconds);
    }
  }
  // The error_code form does not throw on a file system error, so a failed cleanup leaves the exit
  // status alone.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
