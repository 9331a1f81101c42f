// A scripted Kelvo behind the fake serial backend for the connection,
// settings and self-test tests: it splits the written bytes into frames,
// answers each request from a table of replies by command (or CMD_CONFIG
// sub-code), and keeps every request.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "device/device_settings.h"
#include "device/self_test.h"
#include "protocol/codes.h"
#include "scripted_device.h"

namespace kelvo::test {

inline Bytes Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// Logger status data: points, capacity, serial number, user name (zero-terminated).
inline Bytes LoggerStatus(uint32_t points, uint32_t capacity, uint32_t serial,
                          const std::string& user) {
  Bytes d = Le32(points);
  for (uint8_t b : Le32(capacity)) d.push_back(b);
  for (uint8_t b : Le32(serial)) d.push_back(b);
  d.insert(d.end(), user.begin(), user.end());
  d.push_back(0);
  return d;
}

inline Bytes Text0(const std::string& s) {
  Bytes d(s.begin(), s.end());
  d.push_back(0);
  return d;
}

// Keys of the reply table: a command code, or kConfig(sub-code).
constexpr int kConfig(uint8_t sub) { return 0x0500 | sub; }

class ScriptedKelvo : public ScriptedDevice {
 public:
  using ScriptedDevice::ScriptedDevice;
  // A device that answers the connection like the real one: link mode, sync,
  // firmware version, logger status.
  void AnswerConnection(uint32_t serial = 1234, const std::string& user = "bob",
                        uint32_t capacity = 2u * 1024 * 1024, uint32_t points = 100) {
    replies[CMD_LINK_MODE] = {Frame(RSP_ACK)};
    replies[CMD_SYNC] = {Frame(RSP_ACK)};
    replies[kConfig(SUB_FW_VERSION)] = {Frame(RSP_FW_VERSION, Text0("KELVO 2.14"))};
    replies[kConfig(SUB_LOGGER_STATUS)] = {
        Frame(RSP_LOGGER_STATUS, LoggerStatus(points, capacity, serial, user))};
  }

  // Frames queued (each as one read chunk) when a request with the key comes.
  std::map<int, std::vector<Bytes>> replies;
  // Called for a request after the table, e.g. to answer from the payload.
  std::function<void(const Bytes& payload)> onRequest;
  // Answers the firmware version query when the table has no entry for it,
  // as a connected device always does (the program asks for it to make sure
  // no late reply is on its way after a wait that timed out).
  bool answersVersion = false;

  std::vector<uint8_t> Codes() const {
    std::vector<uint8_t> c;
    for (const Bytes& p : payloads) c.push_back(p[0]);
    return c;
  }
  size_t Count(uint8_t code) const {
    size_t n = 0;
    for (const Bytes& p : payloads) n += p[0] == code;
    return n;
  }

 private:
  void Answer(const Bytes& payload) override {
    int key = payload[0];
    if (payload[0] == CMD_CONFIG && payload.size() >= 2) key = kConfig(payload[1]);
    if (auto it = replies.find(key); it != replies.end()) {
      for (const Bytes& r : it->second) backend_.Queue(r);
    } else if (answersVersion && key == kConfig(SUB_FW_VERSION)) {
      backend_.Queue(Frame(RSP_FW_VERSION, Text0("KELVO 2.14")));
    }
    if (onRequest) onRequest(payload);
  }
};

struct DeviceFixture : ScriptedLinkTest {
  DeviceSettings settings{connection};
  SelfTest selfTest{connection};
  ScriptedKelvo device{backend};

  // What the self-test told its display, the last of each.
  struct ShownSelfTest {
    int verdict = -1;  // none shown yet
    std::optional<bool> running;
    std::optional<TestMask> asked;
    bool batteryShown = false;
    std::optional<uint16_t> battery;
    std::optional<TestMask> requested, passed;
    // The item's verdict as its box shows it: true passed, false failed,
    // none when its bit was not requested (or no results came).
    std::optional<bool> Item(const TestItem& item) const {
      if (!requested) return std::nullopt;
      const TestMask bit = TestItemBit(item.tag);
      if ((bit & *requested) == 0) return std::nullopt;
      return (bit & *passed) != 0;
    }
  } test;
  // The items ticked, by default as at start-up.
  TestMask ticked = StartTicks();
  static TestMask StartTicks() {
    TestMask mask = 0;
    for (const TestItem& t : kTestItems)
      if (t.tickedAtStart) mask |= TestItemBit(t.tag);
    return mask;
  }

  void RecordSelfTest() {
    SelfTestDisplay& d = selfTest.display;
    d.verdict = [this](int verdict) { test.verdict = verdict; };
    d.running = [this](bool running) { test.running = running; };
    d.asked = [this](TestMask mask) { test.asked = mask; };
    d.battery = [this](std::optional<uint16_t> battery) {
      test.batteryShown = true;
      test.battery = battery;
    };
    d.results = [this](TestMask requested, TestMask passed) {
      test.requested = requested;
      test.passed = passed;
    };
  }
  // The self-test of the ticked items, as the Test button runs it, its
  // boxes shown.
  SelfTestResult RunTicked() { return form.Present(selfTest.RunSelfTest(ticked)); }

  void SetUp() override {
    clock.step = 1000;  // one read per 1 ms poll cycle
    RecordSelfTest();
  }

  // Connects in Data Link mode to a device that answers the connection,
  // then forgets what the connection showed and sent. The device goes on
  // answering the firmware version query.
  void ConnectDataLink(uint32_t serial = 1234, const std::string& user = "bob") {
    device.AnswerConnection(serial, user);
    connection.Connect(kCom3DataLink);
    ASSERT_EQ(connection.connected, 1);
    device.answersVersion = true;
    device.replies.clear();
    device.payloads.clear();
    device.frames.clear();
    form.memo.clear();
    form.boxes.clear();
    shown.events.clear();
    shown.info.reset();
    backend.written.clear();
  }
};

}  // namespace kelvo::test
