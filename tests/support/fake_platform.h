// Test doubles for the platform: a serial backend driven by a script, a
// clock that only moves when asked, and a pump that counts its calls.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace kelvo::test {

// Time moves by `step` ticks on every Counter() read and by the slept time on
// Sleep(); frequency 1 MHz, so one tick is 1 us.
class ManualClock : public Clock {
 public:
  int64_t Frequency() override { return 1000000; }
  int64_t Counter() override {
    now += step;
    return now;
  }
  void Sleep(uint32_t ms) override {
    sleeps.push_back(ms);
    now += static_cast<int64_t>(ms) * 1000;
  }
  int64_t now = 0;
  int64_t step = 100;
  std::vector<uint32_t> sleeps;
};

class CountingPump : public MessagePump {
 public:
  void PumpMessages() override {
    ++count;
    if (onPump) onPump();
  }
  int count = 0;
  std::function<void()> onPump;
};

// A serial device whose incoming bytes come from a script: each Read hands
// out the next queued chunk (at most the count asked for). `respond` sees
// every write and may queue an answer.
class ScriptedBackend : public SerialBackend {
 public:
  bool Open(const std::string& name) override {
    openedNames.push_back(name);
    isOpen = openResult;
    return openResult;
  }
  void Close() override {
    ++closes;
    isOpen = false;
  }
  CommTimeouts GetTimeouts() override { return current; }
  void SetTimeouts(const CommTimeouts& t) override {
    current = t;
    timeoutHistory.push_back(t);
  }
  void SetLineSettings(const std::string& mode) override { modes.push_back(mode); }
  size_t Read(uint8_t* buffer, size_t count) override {
    ++reads;
    readSizes.push_back(count);
    if (incoming.empty()) return 0;
    std::vector<uint8_t>& chunk = incoming.front();
    const size_t n = chunk.size() < count ? chunk.size() : count;
    for (size_t i = 0; i < n; ++i) buffer[i] = chunk[i];
    chunk.erase(chunk.begin(), chunk.begin() + static_cast<long>(n));
    if (chunk.empty()) incoming.pop_front();
    return n;
  }
  size_t Write(const uint8_t* bytes, size_t count) override {
    ++writeCalls;
    written.insert(written.end(), bytes, bytes + count);
    if (respond) respond(std::vector<uint8_t>(bytes, bytes + count));
    return writeResult < 0 ? count : static_cast<size_t>(writeResult);
  }
  void PurgeReceiveAbort() override { ++purges; }

  void Queue(std::vector<uint8_t> bytes) { incoming.push_back(std::move(bytes)); }

  bool openResult = true;
  bool isOpen = false;
  long writeResult = -1;  // -1: all bytes written
  CommTimeouts current{7, 7, 7, 7, 7};
  std::vector<CommTimeouts> timeoutHistory;
  std::vector<std::string> openedNames, modes;
  std::deque<std::vector<uint8_t>> incoming;
  std::vector<uint8_t> written;
  std::vector<size_t> readSizes;
  std::function<void(const std::vector<uint8_t>&)> respond;
  int reads = 0, writeCalls = 0, closes = 0, purges = 0;
};

// A scripted device on a manual clock whose bytes arrive at given times, and
// whose WaitReadable sleeps (moves the clock) until the next arrival or the
// time-out, as a port that blocks in ppoll does.
class SleepingBackend : public ScriptedBackend {
 public:
  explicit SleepingBackend(ManualClock& clock) : clock_(clock) {}
  // Bytes that reach the port atMs milliseconds after the clock's zero.
  void ArriveAt(int64_t atMs, std::vector<uint8_t> bytes) {
    later.push_back({atMs * 1000, std::move(bytes)});
  }
  size_t Read(uint8_t* buffer, size_t count) override {
    while (!later.empty() && later.front().first <= clock_.now) {
      Queue(std::move(later.front().second));
      later.pop_front();
    }
    return ScriptedBackend::Read(buffer, count);
  }
  bool WaitReadable(uint32_t timeoutMs) override {
    waits.push_back(timeoutMs);
    const int64_t until = clock_.now + static_cast<int64_t>(timeoutMs) * 1000;
    if (!incoming.empty()) return true;
    if (!later.empty() && later.front().first <= until) {
      if (later.front().first > clock_.now) clock_.now = later.front().first;
      return true;
    }
    clock_.now = until;
    return false;
  }
  std::deque<std::pair<int64_t, std::vector<uint8_t>>> later;
  std::vector<uint32_t> waits;

 private:
  ManualClock& clock_;
};

}  // namespace kelvo::test
