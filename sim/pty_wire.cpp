/*
 * Drives simulated devices over pseudo-terminals in a single loop. RunOnPty opens the wires,
 * starts the devices and then repeats: Service lets a device run its timers and write, ppoll
 * sleeps until a deadline or port activity, and the bytes read are handed to Receive. PtyWire
 * joins a PtyPort with the PortPlace that makes it reachable, creating the port before attaching
 * and detaching before closing. A signal only sets g_stop, which the loop tests on each turn, so
 * the wires are closed on the normal way out.
 */
#include "sim/pty_wire.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>

namespace kelvo::sim {
namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

struct timespec Span(SimClock::duration left) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  // A deadline already past gives zero, since ppoll refuses a negative timeout; 1.5 s gives 1 s
  // and 500000000 ns.
  if (ns <= 0) return {0, 0};
  return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

SimClock::time_point SteadyTime::Now() const {
  return SimClock::time_point(std::chrono::duration_cast<SimClock::duration>(
      std::chrono::steady_clock::now().time_since_epoch()));
}

std::string LinkPlace::Attach(const std::string& slavePath) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path p(linkPath_);
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  fs::remove(p, ec);  // a stale link
  fs::create_symlink(slavePath, p, ec);
  // Each call resets ec, so this judges create_symlink alone; a parent folder that could not be
  // made shows up as a failed link.
  if (ec) return {};
  linked_ = true;
  return linkPath_;
}

void LinkPlace::Detach() {
  if (!linked_) return;
  std::error_code ec;
  std::filesystem::remove(linkPath_, ec);
  linked_ = false;
}

PtyWire::~PtyWire() { Close(); }

bool PtyWire::Open() {
  if (!port_.Create()) return false;
  const std::string at = place_->Attach(port_.SlavePath());
  if (at.empty()) {
    port_.Close();
    return false;
  }
  std::printf("%s %s\n", at.c_str(), port_.SlavePath().c_str());
  // Standard output to a pipe is buffered in blocks, and a reader waiting for the port's name
  // would not see it yet.
  std::fflush(stdout);
  return true;
}

void PtyWire::Close() {
  place_->Detach();
  port_.Close();
}

size_t PtyWire::Write(const uint8_t* bytes, size_t n) {
  if (!port_.IsOpen()) return 0;
  const ssize_t w = write(port_.MasterFd(), bytes, n);
  return w > 0 ? static_cast<size_t>(w) : 0;  // full: poll tells when it drains
}

int RunOnPty(const std::vector<PtyUnit>& units) {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  for (const PtyUnit& u : units) {
    if (!u.wire->Open()) {
      std::fprintf(stderr, "kelvo-sim: cannot create the port at %s\n", u.wire->Where().c_str());
      for (const PtyUnit& opened : units) opened.wire->Close();
      return 1;
    }
  }
  for (const PtyUnit& u : units) u.device->Start();

  // Every unit is served in turn and none waits for another: a unit's
  // timers, pacing and time away are its own, and the loop sleeps only
  // until the first of them or the next byte on any port.
  uint8_t buf[4096];
  std::vector<struct pollfd> fds;
  std::vector<const PtyUnit*> owners;
  while (!g_stop) {
    bool running = false;
    for (const PtyUnit& u : units) {
      u.device->Service();
      running = running || !u.device->Finished();
    }
    if (!running) break;

    const SimClock::time_point now = units.front().device->Now();
    // The 200 ms cap also bounds how late g_stop is seen when a signal lands between the loop's
    // test and ppoll.
    auto deadline = now + std::chrono::milliseconds(200);
    // Rebuilt on each turn because a port reopened after a reboot has a new descriptor. owners[i]
    // is the unit behind fds[i].
    fds.clear();
    owners.clear();
    for (const PtyUnit& u : units) {
      if (u.device->Finished()) continue;
      if (const auto wake = u.device->NextWake(); wake && *wake < deadline) deadline = *wake;
      if (!u.wire->IsOpen()) continue;
      struct pollfd pfd {u.wire->MasterFd(), POLLIN, 0};
      if (u.device->WantsToWrite()) pfd.events |= POLLOUT;
      fds.push_back(pfd);
      owners.push_back(&u);
    }
    struct timespec ts = Span(deadline - units.front().device->Now());
    if (fds.empty()) {
      nanosleep(&ts, nullptr);
      continue;
    }
    const int r = ppoll(fds.data(), fds.size(), &ts, nullptr);
    if (r < 0 && errno != EINTR) break;
    for (size_t i = 0; r > 0 && i < fds.size(); ++i) {
      // POLLOUT needs no action here: it has ended the sleep, and the next Service does the
      // writing.
      if (!(fds[i].revents & POLLIN)) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) owners[i]->device->Receive(buf, static_cast<size_t>(n));
    }
  }
  int code = 0;
  for (const PtyUnit& u : units) {
    u.wire->Close();
    if (code == 0) code = u.device->ExitCode();
  }
  return code;
}

}  // namespace kelvo::sim
