// The service bench against kelvo-sim: 8 paced units updated at once with a
// 128 KB image, each away 3 s after its reboot, against one unit alone.
// Prints the wall time of the eight as a ratio to the one's, and the CPU the
// process used per unit as a share of one core.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/update_bench.h"
#include "platform/posix_serial.h"
#include "platform/system_clock.h"
#include "ports/port_watch.h"
#include "sim_harness.h"

namespace {

namespace fs = std::filesystem;

// User plus system time of this process over all its threads. RUSAGE_SELF leaves child processes
// out, so only work done in this process counts.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Both times are in seconds for the whole run, not per unit. They stay 0 when a simulator fails to
// start, which is why main checks `ok` before dividing.
struct BenchRun {
  bool ok = false;
  double wall = 0, cpu = 0;
};

// Starts one simulator per unit, runs a single UpdateBench over all their links, and accepts the
// run only if each unit ended with the exact image.
BenchRun UpdateUnits(int units) {
  BenchRun run;
  const fs::path dir = fs::temp_directory_path() / ("kelvo-bench-units-" + std::to_string(getpid()) + "-" +
                                                   std::to_string(units));
  fs::create_directories(dir);
  const std::string image = (dir / "fw.bin").string();
  std::string bytes(131072, '\0');
  // Varied bytes rather than a constant fill, so that a block stored at the wrong offset shows up
  // in the comparison below.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 24);
  kelvo::test::WriteFileBytes(image, bytes);

  std::vector<std::unique_ptr<kelvo::test::SimProcess>> sims;
  kelvo::cli::BenchRequest request;
  request.image = image;
  for (int u = 0; u < units; ++u) {
    const std::string link = (dir / ("dev" + std::to_string(u))).string();
    sims.push_back(std::make_unique<kelvo::test::SimProcess>(std::vector<std::string>{
        "--link", link, "--pace", "--reboot-gone-ms", "3000", "--firmware-out", (dir / ("got" + std::to_string(u))).string()}));
    if (!sims.back()->ready()) {
      std::fprintf(stderr, "bench_update_bench: kelvo-sim did not start\n");
      return run;
    }
    request.ports.push_back(link);
  }
  // Called with a unit's link to make that unit's own serial backend, clock and watch. The own*
  // members hold the objects and the plain pointers refer to them; moving the struct out keeps
  // those pointers valid, since the objects themselves stay where they are.
  kelvo::cli::UpdateBench bench(request, [](const std::string& link) {
    kelvo::cli::UnitPlatform p;
    p.ownSerial = std::make_unique<kelvo::PosixSerialBackend>(kelvo::ComMapResolver());
    p.ownClock = std::make_unique<kelvo::SteadyClock>();
    // The unit's link, watched as the machine shows it.
    p.ownWatch = std::make_unique<kelvo::ComMapWatch>(
        [] { return std::optional<std::vector<kelvo::ComPort>>(std::vector<kelvo::ComPort>{}); },
        kelvo::MakeSystemView(), std::string());
    p.serial = p.ownSerial.get();
    p.clock = p.ownClock.get();
    p.watch = p.ownWatch.get();
    return p;
  });
  // Read once the simulators are up and the image is written, so that setup is not charged to the
  // update.
  const double cpuBefore = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const std::vector<kelvo::cli::UnitResult> results = bench.Run();
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu = CpuSeconds() - cpuBefore;
  run.ok = true;
  for (int u = 0; u < units; ++u) {
    // A unit's own report of success is not enough: the file its simulator wrote must equal the
    // image. Index u pairs a result with its directory entry, so results must follow the order of
    // request.ports.
    const bool programmed = results[u].outcome == kelvo::Outcome::Done &&
                            kelvo::test::ReadFileBytes((dir / ("got" + std::to_string(u))).string()) == bytes;
    if (!programmed) std::fprintf(stderr, "bench_update_bench: %s\n", kelvo::cli::EndLine(results[u]).c_str());
    run.ok = run.ok && programmed;
  }
  // The simulators go first, because their links and output files live in the directory removed
  // next.
  sims.clear();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return run;
}

}  // namespace

int main() {
  const BenchRun one = UpdateUnits(1);
  const BenchRun eight = UpdateUnits(8);
  if (!one.ok || !eight.ok) return 1;
  std::printf("service bench: 128 KB image, paced units away 3 s after their reboot\n");
  std::printf("  1 unit: %.2f s; 8 units at once: %.2f s; ratio %.2f (goal <= 1.30)\n", one.wall, eight.wall,
              eight.wall / one.wall);
  // CPU time over wall time is the share of one core, then split over the units: 4 s of CPU in a
  // 20 s run of eight is 2.5 % each.
  std::printf("  CPU per unit: %.1f %% of a core with 8 units (goal < 5 %%), %.1f %% alone\n",
              100.0 * eight.cpu / eight.wall / 8, 100.0 * one.cpu / one.wall);
  return 0;
}
