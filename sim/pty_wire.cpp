/*
 * Drives the simulated device from one thread: each round lets it do its due work, then waits for
 * input, room to write, its next wake time or a signal. PtyWire joins the pty and its symlink into
 * one open and close, and SteadyTime supplies the clock.
 */
#include "sim/pty_wire.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace kelvo::sim {
namespace {

volatile std::sig_atomic_t g_stop = 0;
// Only sets a flag, as little else is allowed in a signal handler; the loop does the cleanup.
void OnSignal(int) { g_stop = 1; }

}  // namespace

SimClock::time_point SteadyTime::Now() const {
  return SimClock::time_point(std::chrono::duration_cast<SimClock::duration>(
      std::chrono::steady_clock::now().time_since_epoch()));
}

bool PtyWire::Open() {
  if (!port_.Create()) return false;
  if (!port_.Link(linkPath_)) return false;
  std::printf("%s %s\n", linkPath_.c_str(), port_.SlavePath().c_str());
  // Output to a pipe is buffered, so a program waiting for this line would not see it without the
  // flush.
  std::fflush(stdout);
  return true;
}

void PtyWire::Close() {
  port_.Unlink();
  port_.Close();
}

size_t PtyWire::Write(const uint8_t* bytes, size_t n) {
  if (!port_.IsOpen()) return 0;
  const ssize_t w = write(port_.MasterFd(), bytes, n);
  return w > 0 ? static_cast<size_t>(w) : 0;  // full: poll tells when it drains
}

int RunOnPty(SimDevice& device, PtyWire& wire) {
  using Clock = SimClock;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  if (!wire.Open()) {
    std::fprintf(stderr, "kelvo-sim: cannot create the port at %s\n", wire.LinkPath().c_str());
    return 1;
  }
  device.Start();

  uint8_t buf[4096];
  while (!device.Finished() && !g_stop) {
    device.Service();
    if (device.Finished()) break;

    // The wait is capped at 200 ms, so a signal that lands just before it is still noticed soon. A
    // wake due in 50 ms shortens it to 50.
    auto deadline = device.Now() + std::chrono::milliseconds(200);
    if (const auto wake = device.NextWake(); wake && *wake < deadline) deadline = *wake;

    if (!wire.IsOpen()) {
      const auto left = deadline - device.Now();
      if (left > Clock::duration::zero()) {
        // At most 200 ms remain, so the seconds field can stay 0.
        struct timespec ts {0, static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left).count())};
        nanosleep(&ts, nullptr);
      }
      continue;
    }
    struct pollfd pfd {wire.MasterFd(), POLLIN, 0};
    // Asked for only with output pending; an idle pty is writable and would make ppoll return at
    // once, spinning the loop.
    if (device.WantsToWrite()) pfd.events |= POLLOUT;
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - device.Now());
    // ppoll rejects a negative timeout with EINVAL, which would end the loop below.
    if (left.count() < 0) left = std::chrono::nanoseconds(0);
    struct timespec ts {static_cast<time_t>(left.count() / 1000000000), static_cast<long>(left.count() % 1000000000)};
    const int r = ppoll(&pfd, 1, &ts, nullptr);
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && (pfd.revents & POLLIN)) {
      const ssize_t n = read(wire.MasterFd(), buf, sizeof buf);
      if (n > 0) device.Receive(buf, static_cast<size_t>(n));
    }
  }
  wire.Close();
  return device.ExitCode();
}

}  // namespace kelvo::sim
