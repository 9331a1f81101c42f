// Soak: many log downloads over a line that flips bits in replies, delays
// them and loses requests at random. Every run must end with the device's log
// byte for byte and success (exit 0), or with a reported failure whose file
// holds only whole blocks equal to the start of the log. Anything else is a
// silent corruption; the program exits 1 if it saw one.
//
//   bench_soak [--runs N] [--points N] [--seed S] [--flip PCT] [--jitter PCT]
//              [--jitter-ms MS] [--lose PCT] [--cli] [--verbose]
//
// Defaults: 20 runs of 1000 points (4 blocks of at most 8 KB) at 460800 bps,
// one bit flipped in 4% of the block replies, 8% of them 1 to 1200 ms late,
// 2% of the block requests lost, seed 1. The downloads run in this process
// on one open port, as in one session of the window; with --cli each run is
// `kelvo download` with its own connection (about 4 s more per run).
// --verbose shows the memo of every run that did not complete.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "device/connection.h"
#include "recorded_feedback.h"
#include "protocol/packet_link.h"
#include "platform/posix_serial.h"
#include "ports/com_map.h"
#include "platform/system_clock.h"
#include "sim_harness.h"
#include "trackdata/point_grid.h"
#include "transfer/log_download.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
  int runs = 20;
  long points = 1000;
  long seed = 1;
  int flip = 4, jitter = 8, jitterMs = 1200, lose = 2;
  bool cli = false;
  bool verbose = false;
};

bool ParseSettings(int argc, char** argv, Settings* s) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cli" || a == "--verbose") {
      (a == "--cli" ? s->cli : s->verbose) = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    char* end = nullptr;
    const long v = std::strtol(argv[++i], &end, 10);
    if (end == nullptr || *end != '\0' || v < 0) return false;
    if (a == "--runs") {
      s->runs = static_cast<int>(v);
    } else if (a == "--points") {
      s->points = v;
    } else if (a == "--seed") {
      s->seed = v;
    } else if (a == "--flip") {
      s->flip = static_cast<int>(v);
    } else if (a == "--jitter") {
      s->jitter = static_cast<int>(v);
    } else if (a == "--jitter-ms") {
      s->jitterMs = static_cast<int>(v);
    } else if (a == "--lose") {
      s->lose = static_cast<int>(v);
    } else {
      return false;
    }
  }
  return s->runs > 0 && s->points > 0 && s->points <= 65536 && s->jitterMs > 0;
}

// One download: whether it reported success, and the failure box if any.
struct Outcome {
  bool success = false;
  bool failureReported = false;
  unsigned timeouts = 0;
  unsigned verifyReads = 0;  // blocks read a second time to compare
  std::string memo;  // the run's memo lines (standard output with --cli)
};

// The blocks a run read again to compare, from its "Verified: N blocks read
// again" line (none without one).
unsigned VerifyReadsIn(const std::string& memo) {
  const std::string mark = "Verified: ";
  const size_t at = memo.find(mark);
  return at == std::string::npos ? 0u : static_cast<unsigned>(std::strtoul(memo.c_str() + at + mark.size(), nullptr, 10));
}

// The link stack in this process on the simulator's pty, reused for every run.
struct Session {
  explicit Session(const std::string& device)
      : serial([device](const std::string&) -> std::optional<std::string> { return device; }) {
    channel.rxDumpMuted = true;
    channel.openPort = channel.OpenSerialPort("COM1", "460800,N,8,1", channel.port, kelvo::kRingSize,
                                              kelvo::kReadBufferSize);
    form.defaultAnswer = true;
  }
  ~Session() { channel.CloseSerialPort(channel.openPort); }
  Outcome Download(uint32_t points, const std::string& file) {
    form.memo.clear();
    form.boxes.clear();
    connection.deviceInfo.pointsLogged = points;
    connection.deviceInfo.logCapacity = 2u * 1024 * 1024;
        const kelvo::DownloadResult result = form.Present(download.DownloadLog(kelvo::DownloadRequest{file}));
    Outcome o;
    o.success = result.ok();
    for (const std::string& b : form.boxes) o.failureReported = o.failureReported || b == "Download failed!";
    for (const std::string& m : form.memo) {
      o.timeouts += m.rfind("Timeout:No ack,retry..", 0) == 0;
      o.memo += m + "\n";
    }
    o.verifyReads = VerifyReadsIn(o.memo);
    return o;
  }
  kelvo::RecordedFeedback form;
  kelvo::SteadyClock clock;
  kelvo::NoMessagePump pump;
  kelvo::PosixSerialBackend serial{kelvo::ComMapResolver()};
  kelvo::SerialChannel channel{serial, clock, pump, form};
  kelvo::PacketLink link{channel, form};
  kelvo::Connection connection{link, form};
  kelvo::PointGrid grid;
  kelvo::LogDownload download{connection, grid};
};

Outcome DownloadWithCli(const std::string& device, const std::string& file) {
  const kelvo::test::RunResult r =
      kelvo::test::RunKelvo({"--port", device, "--yes", "download", "-o", file});
  Outcome o;
  o.success = r.exitCode == 0;
  o.failureReported = r.exitCode == 1 && r.err.find("Download failed!") != std::string::npos;
  for (size_t at = r.out.find("Timeout:No ack,retry.."); at != std::string::npos;
       at = r.out.find("Timeout:No ack,retry..", at + 1))
    ++o.timeouts;
  o.memo = r.out;
  o.verifyReads = VerifyReadsIn(o.memo);
  return o;
}

size_t CountLines(const std::string& path, const char* what) {
  size_t n = 0;
  for (const std::string& line : kelvo::test::ReadLines(path)) n += line.find(what) != std::string::npos;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  if (!ParseSettings(argc, argv, &s)) {
    std::fprintf(stderr,
                 "usage: bench_soak [--runs N] [--points N<=65536] [--seed S] [--flip PCT] "
                 "[--jitter PCT] [--jitter-ms MS] [--lose PCT] [--cli] [--verbose]\n");
    return 2;
  }
  const std::string dir =
      std::filesystem::temp_directory_path() / ("bench-soak-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  kelvo::test::TempConfigHome home;  // the --cli runs keep their settings there

  std::vector<std::string> args = {
      "--link", dir + "/dev", "--pace", "--points", std::to_string(s.points), "--log-out", dir + "/log.bin",
      "--trace", dir + "/trace.txt", "--fault-seed", std::to_string(s.seed)};
  // A percentage of 0 is no fault: to the simulator 0 would mean always.
  if (s.flip > 0) args.insert(args.end(), {"--fault", "flip@04::" + std::to_string(s.flip)});
  if (s.jitter > 0)
    args.insert(args.end(), {"--fault", "jitter@04::" + std::to_string(s.jitter) + ":" + std::to_string(s.jitterMs)});
  if (s.lose > 0) args.insert(args.end(), {"--fault", "lose@04:1+:" + std::to_string(s.lose)});
  kelvo::test::SimProcess sim(args);
  if (!sim.ready()) {
    std::fprintf(stderr, "bench_soak: kelvo-sim did not start\n");
    return 1;
  }
  const std::string log = kelvo::test::ReadFileBytes(dir + "/log.bin");
  const size_t block = kelvo::kDefaultBlockSize;

  std::printf("soak: %d %s downloads of %ld points (%zu bytes) at 460800 bps; block replies: %d%% with a "
              "flipped bit, %d%% 1-%d ms late; %d%% of the requests lost; seed %ld\n",
              s.runs, s.cli ? "`kelvo download`" : "in-process", s.points, log.size(), s.flip, s.jitter,
              s.jitterMs, s.lose, s.seed);
  int complete = 0, failedWhole = 0, corrupt = 0;
  unsigned timeouts = 0, verifyReads = 0;
  size_t keptInFailures = 0;
  const auto start = Clock::now();
  {
    std::optional<Session> session;
    if (!s.cli) {
      session.emplace(sim.link());
      if (session->channel.openPort == nullptr) {
        std::fprintf(stderr, "bench_soak: cannot open %s\n", sim.link().c_str());
        return 1;
      }
    }
    for (int run = 1; run <= s.runs; ++run) {
      const std::string file = dir + "/out.sbp";
      std::error_code ec;
      std::filesystem::remove(file, ec);
      const Outcome o = s.cli ? DownloadWithCli(sim.link(), file)
                              : session->Download(static_cast<uint32_t>(s.points), file);
      const std::string got = kelvo::test::ReadFileBytes(file);
      timeouts += o.timeouts;
      verifyReads += o.verifyReads;
      const bool prefix = got.size() <= log.size() && log.compare(0, got.size(), got) == 0;
      const char* verdict = nullptr;
      if (o.success && got == log) {
        ++complete;
      } else if (!o.success && o.failureReported && prefix && got.size() % block == 0) {
        ++failedWhole;
        keptInFailures += got.size();
        verdict = "reported failure, whole blocks kept";
      } else {
        ++corrupt;
        verdict = "SILENT CORRUPTION";
      }
      if (verdict != nullptr) {
        std::printf("  run %d: %s (%zu of %zu bytes, %u timeouts)\n", run, verdict, got.size(), log.size(),
                    o.timeouts);
        if (s.verbose) std::printf("%s", o.memo.c_str());
      }
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sim.Stop();
  const std::string trace = dir + "/trace.txt";
  std::printf("injected: %zu flipped replies, %zu late replies, %zu lost requests; %u timed-out attempts\n",
              CountLines(trace, "# flipped"), CountLines(trace, "ms late"), CountLines(trace, "# lost"),
              timeouts);
  // The cost of reading blocks again after errors, as a ratio to the blocks
  // a clean run reads.
  const size_t blocksPerRun = (log.size() + block - 1) / block;
  std::printf("verification: %u blocks read again, %.2f per block of a clean run\n", verifyReads,
              static_cast<double>(verifyReads) / static_cast<double>(blocksPerRun * static_cast<size_t>(s.runs)));
  std::printf("result: %d runs in %.1f s: %d complete and equal to the log, %d reported failures keeping "
              "only whole, correct blocks (%zu bytes in all), %d silent corruptions\n",
              s.runs, seconds, complete, failedWhole, keptInFailures, corrupt);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return corrupt == 0 ? 0 : 1;
}
