// The packet receiver's throughput, and the CPU an idle wait costs.
//
//   bench_link_receiver            both measurements
// Prints: bytes per second through the packet receiver, and the CPU share of one
// core used by a 10 s AwaitPacket on a silent port (goal: below 3%).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "recorded_feedback.h"
#include "protocol/packet_link.h"
#include "protocol/packet_receiver.h"
#include "platform/posix_serial.h"
#include "ports/com_map.h"
#include "platform/system_clock.h"
#include "sim_harness.h"

namespace {

// User plus system time of the whole process so far, so a measurement is the difference of two
// calls. RUSAGE_SELF leaves out child processes. With 1.6 s user and 0.7 s system the result is 1
// + 1300000 / 1e6 = 2.3.
double CpuSeconds() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void ReceiverThroughput() {
  // The receiver alone, with a hook per payload byte as a transfer gauge has.
  kelvo::PacketReceiver receiver;
  uint64_t payloadBytes = 0;
  receiver.onPayloadByte = [&] { ++payloadBytes; };
  std::vector<uint8_t> data(8192);
  // 7 is odd, so each run of 256 payload bytes holds every byte value once; i = 37 gives 259,
  // stored as 3.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> frame = kelvo::FramePacket(0x84, data.data(), 8192);
  const int rounds = 4000;  // ~32 MB
  size_t packets = 0;
  const auto t0 = std::chrono::steady_clock::now();
  // One receiver takes all the frames back to back with no reset between them; one true result per
  // frame makes packets equal to rounds.
  for (int r = 0; r < rounds; ++r)
    for (uint8_t b : frame) packets += receiver.Feed(b) ? 1 : 0;
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double bytes = static_cast<double>(frame.size()) * rounds;
  // 460800 bps with 8N1 framing is 10 bits per byte, hence 46080 bytes per second. The rate counts
  // whole frames, not just their payload.
  std::printf("receiver: %.1f MB/s (%zu packets of 8192 bytes in %.2f s, %llu payload bytes); ratio to 460800 bps line: %.0fx\n",
              bytes / secs / 1e6, packets, secs, static_cast<unsigned long long>(payloadBytes),
              bytes / secs / 46080.0);
}

// The wait is passed on in milliseconds as 16 bits, so seconds must stay within 0 to 65; 10
// becomes 10000.
void IdleWaitCpu(int seconds) {
  // Declared before sim, so it is destroyed after it.
  kelvo::test::TempConfigHome home;
  kelvo::test::SimProcess sim({"--com", "201", "--fault", "silent"});
  if (!sim.ready()) {
    std::printf("idle wait: kelvo-sim did not start\n");
    return;
  }
  kelvo::RecordedFeedback form;
  kelvo::SteadyClock clock;
  kelvo::NoMessagePump pump;
  kelvo::PosixSerialBackend backend{kelvo::ComMapResolver()};
  kelvo::SerialChannel channel(backend, clock, pump, form);
  kelvo::PacketLink link(channel, form);
  channel.openPort = channel.OpenSerialPort("COM201", "460800,N,8,1", channel.port,
                                            kelvo::kRingSize, kelvo::kReadBufferSize);
  if (channel.openPort == nullptr) {
    std::printf("idle wait: cannot open the simulated port\n");
  } else {
    link.SendCommand(channel.openPort, kelvo::CMD_SYNC);
    // Both baselines are taken after the port is open and the command sent, which keeps that work
    // out of the figures.
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    link.WaitForReply(channel.openPort, kelvo::RSP_ACK, static_cast<uint16_t>(seconds * 1000));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    // For example, 0.03 s of CPU in 10 s is 0.30% of a core, a ratio of 1.00.
    std::printf("idle wait: %.2f s of wall time, %.3f s of CPU: %.2f%% of one core (goal <= 0.3%%), "
                "ratio to goal %.2f\n",
                wall, cpu, 100.0 * cpu / wall, 100.0 * cpu / wall / 0.3);
    channel.CloseSerialPort(channel.openPort);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ReceiverThroughput();
  IdleWaitCpu(argc > 1 ? std::atoi(argv[1]) : 10);
  return 0;
}
