// A scripted device behind the fake serial backend, and the link stack that
// talks to it. The device collects the written bytes into frames, keeps every
// request, and hands each one's payload to the derived class to answer.
// The fixture holds a Connection: for the suites that link kelvo_device.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "device/connection.h"
#include "fake_platform.h"
#include "recorded_feedback.h"
#include "protocol/packet_link.h"
#include "shown_connection.h"

namespace kelvo::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Frame(uint8_t code, const Bytes& data = {}) {
  return FramePacket(code, data.data(), static_cast<uint16_t>(data.size()));
}

class ScriptedDevice {
 public:
  explicit ScriptedDevice(ScriptedBackend& backend) : backend_(backend) {
    backend_.respond = [this](const Bytes& bytes) { Take(bytes); };
  }
  virtual ~ScriptedDevice() = default;
  ScriptedDevice(const ScriptedDevice&) = delete;
  ScriptedDevice& operator=(const ScriptedDevice&) = delete;

  std::vector<Bytes> payloads;  // every request, in order
  std::vector<Bytes> frames;    // their wire images

 protected:
  // Called for every whole request once it is kept; payload[0] is the
  // command code.
  virtual void Answer(const Bytes& payload) = 0;

  ScriptedBackend& backend_;

 private:
  void Take(const Bytes& bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    while (pending_.size() >= 4) {
      const size_t len = pending_[2] | (pending_[3] << 8);
      if (pending_.size() < len + 8) return;
      Bytes frame(pending_.begin(), pending_.begin() + static_cast<long>(len + 8));
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(len + 8));
      Bytes payload(frame.begin() + 4, frame.begin() + 4 + static_cast<long>(len));
      frames.push_back(frame);
      payloads.push_back(payload);
      Answer(payload);
    }
  }
  Bytes pending_;
};

// The link stack over the scripted backend, up to the Connection.
// The connection the tests make: COM3 at 460800 bps in Data Link mode.
inline const ConnectRequest kCom3DataLink{3, 7, OperationMode::DataLink, {}};

struct ScriptedLinkTest : ::testing::Test {
  ScriptedBackend backend;
  ManualClock clock;
  CountingPump pump;
  RecordedFeedback form;
  SerialChannel channel{backend, clock, pump, form};
  PacketLink link{channel, form};
  Connection connection{link, form};
  ShownConnection shown{connection};

  // Opens the port without the connection procedure.
  void OpenPortOnly() {
    channel.openPort =
        channel.OpenSerialPort("COM3", "460800,N,8,1", channel.port, kRingSize, kReadBufferSize);
    ASSERT_NE(channel.openPort, nullptr);
  }
};

}  // namespace kelvo::test
