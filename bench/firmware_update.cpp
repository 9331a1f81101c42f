// The YMODEM transfer of a 128 KB image to kelvo-sim's boot loader at
// 460800 bps with --pace (the simulator answers a block only once it would
// have crossed the line). Prints the transfer time as a ratio to the wire
// time of every block, EOT and CRC byte the sender wrote.
//
// Then the whole update of a running unit that is away 3 s after its
// reboot: its time as a ratio to the time the device is away plus the wire
// time, with the port watched (the update reopens as soon as the device is
// back) and with the fixed waits.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "device/connection.h"
#include "firmware/firmware_update.h"
#include "recorded_feedback.h"
#include "protocol/packet_link.h"
#include "platform/posix_serial.h"
#include "platform/system_clock.h"
#include "ports/port_watch.h"
#include "sim_harness.h"

namespace {

struct Run {
  bool ok = false;
  double seconds = 0;
  kelvo::YmodemSender::Stats stats;
};

// One transfer of the 128 KB image to a fresh simulated boot loader.
Run TransferOnce(bool paced) {
  namespace fs = std::filesystem;
  Run run;
  const fs::path dir = fs::temp_directory_path() /
                       ("kelvo-bench-fw-" + std::to_string(getpid()) + (paced ? "-paced" : "-unpaced"));
  fs::create_directories(dir);
  const std::string link = (dir / "dev").string();
  const std::string received = (dir / "received.bin").string();

  std::vector<std::string> args{"--link", link, "--bootloader", "--firmware-out", received};
  if (paced) args.push_back("--pace");
  kelvo::test::SimProcess sim(args);
  if (!sim.ready()) {
    std::fprintf(stderr, "bench_firmware_update: kelvo-sim did not start\n");
    return run;
  }

  kelvo::RecordedFeedback form;
  kelvo::SteadyClock clock;
  kelvo::NoMessagePump pump;
  kelvo::PosixSerialBackend serial([&](const std::string&) { return std::optional<std::string>(link); });
  kelvo::SerialChannel channel(serial, clock, pump, form);
  kelvo::PacketLink packets(channel, form);
  kelvo::Connection connection(packets, form);
  kelvo::FirmwareUpdater updater(connection);
  connection.ReopenPort(kelvo::PortSelection{1, 7});
  if (channel.openPort == nullptr || !updater.DetectBootloader()) {
    std::fprintf(stderr, "bench_firmware_update: boot loader not found\n");
    return run;
  }

  std::vector<uint8_t> image(131072);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 2654435761u >> 24);

  const auto start = std::chrono::steady_clock::now();
  const uint8_t result = updater.sender.YmodemSend(image.data(), "Y_mode_fn", 131072);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  channel.CloseSerialPort(channel.openPort);
  channel.openPort = nullptr;
  run.stats = updater.sender.stats;

  std::error_code ec;
  run.ok = result == 0 && fs::file_size(received, ec) == image.size();
  fs::remove_all(dir, ec);
  if (!run.ok) std::fprintf(stderr, "bench_firmware_update: transfer failed (result %u)\n", result);
  return run;
}

// One whole update of a running paced unit, away `goneMs` after its reboot.
Run UpdateOnce(bool watched, int goneMs) {
  namespace fs = std::filesystem;
  Run run;
  const fs::path dir = fs::temp_directory_path() /
                       ("kelvo-bench-update-" + std::to_string(getpid()) + (watched ? "-watched" : "-fixed"));
  fs::create_directories(dir);
  const std::string link = (dir / "dev").string();
  const std::string received = (dir / "received.bin").string();
  const std::string imageFile = (dir / "fw.bin").string();
  kelvo::test::SimProcess sim(
      {"--link", link, "--pace", "--reboot-gone-ms", std::to_string(goneMs), "--firmware-out", received});
  if (!sim.ready()) {
    std::fprintf(stderr, "bench_firmware_update: kelvo-sim did not start\n");
    return run;
  }
  std::string image(131072, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 2654435761u >> 24);
  kelvo::test::WriteFileBytes(imageFile, image);

  kelvo::RecordedFeedback form;
  kelvo::SteadyClock clock;
  kelvo::NoMessagePump pump;
  kelvo::PosixSerialBackend serial([&](const std::string&) { return std::optional<std::string>(link); });
  kelvo::SerialChannel channel(serial, clock, pump, form);
  kelvo::PacketLink packets(channel, form);
  kelvo::Connection connection(packets, form);
  // The unit's port as the machine shows it: COM1, while its link is there.
  kelvo::ComMapWatch watch([&] { return std::optional<std::vector<kelvo::ComPort>>({{1, link}}); },
                           kelvo::MakeSystemView(), std::string());
  kelvo::FirmwareUpdater updater(connection, watched ? &watch : nullptr);
  const auto start = std::chrono::steady_clock::now();
  const kelvo::UpdateResult result = updater.UpdateFirmware(imageFile, [] { return kelvo::PortSelection{1, 7}; });
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.stats = updater.sender.stats;
  std::error_code ec;
  run.ok = result.ok() && kelvo::test::ReadFileBytes(received) == image;
  fs::remove_all(dir, ec);
  if (!run.ok) std::fprintf(stderr, "bench_firmware_update: update failed (%s)\n", result.detail.c_str());
  return run;
}

}  // namespace

int main() {
  const Run paced = TransferOnce(true);
  if (!paced.ok) return 1;
  const auto& stats = paced.stats;
  const double wireSeconds = static_cast<double>(stats.wireBytes) * 10.0 / 460800.0;
  std::printf("firmware update: 128 KB at 460800 bps, paced boot loader\n");
  std::printf("  blocks sent %u, bytes written %llu, failures %u\n", stats.blocksSent,
              static_cast<unsigned long long>(stats.wireBytes), stats.failures);
  std::printf("  transfer %.3f s, wire time of the blocks sent %.3f s\n", paced.seconds, wireSeconds);
  std::printf("  ratio to wire time: %.3f (goal <= 1.10)\n", paced.seconds / wireSeconds);
  // Header, 128 data blocks, end block. More means a late 'C' made block 0 go
  // out again and the receiver acknowledged every copy: the sender then ran
  // ahead of the receiver's replies and the ratio above is not a fair one.
  if (stats.blocksSent != 130)
    std::printf("  note: %u blocks beyond header, data and end block were sent\n", stats.blocksSent - 130);

  // Unpaced, a block crosses the pty at once: what is left is the sender's
  // own time per block and the simulator's reply time.
  const Run unpaced = TransferOnce(false);
  if (!unpaced.ok) return 1;
  std::printf("firmware update: 128 KB, unpaced boot loader\n");
  std::printf("  transfer %.3f s, %u blocks: %.3f ms per block (goal: under 1 ms above the device's reply time)\n",
              unpaced.seconds, unpaced.stats.blocksSent, 1000.0 * unpaced.seconds / unpaced.stats.blocksSent);

  // A running unit, away 3 s after its reboot.
  constexpr int kGoneMs = 3000;
  std::printf("firmware update of a running unit: 128 KB, paced, away %.1f s after its reboot\n", kGoneMs / 1000.0);
  for (const bool watched : {true, false}) {
    const Run whole = UpdateOnce(watched, kGoneMs);
    if (!whole.ok) return 1;
    const double wire = static_cast<double>(whole.stats.wireBytes) * 10.0 / 460800.0;
    const double floor = kGoneMs / 1000.0 + wire;
    std::printf("  %s: %.2f s; away + wire time %.2f s; ratio %.2f%s\n",
                watched ? "port watched" : "fixed waits ", whole.seconds, floor, whole.seconds / floor,
                watched ? " (goal <= 1.30)" : "");
  }
  return 0;
}
