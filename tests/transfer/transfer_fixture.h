// A scripted device behind the fake serial backend: it collects written
// bytes into frames, hands each request's payload to a handler that may
// queue reply frames, and keeps every request for inspection.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "scripted_device.h"
#include "protocol/codes.h"
#include "sim_harness.h"
#include "trackdata/point_grid.h"
#include "transfer/log_clear.h"
#include "transfer/log_download.h"
#include "transfer/track_image.h"

namespace kelvo::test {

inline uint32_t Le32At(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

inline bool IsVersionQuery(const Bytes& payload) {
  return payload == Bytes{CMD_CONFIG, SUB_FW_VERSION};
}

// The device's answer to the firmware-version query that settles the line.
inline Bytes VersionReply() { return Frame(RSP_FW_VERSION, {'F', 'W', '1', 0}); }

class FakeDevice : public ScriptedDevice {
 public:
  using ScriptedDevice::ScriptedDevice;
  // payload[0] is the command code. Return the reply bytes to queue (may be
  // empty). When it returns nothing for the firmware-version query, the
  // device answers that itself unless answersVersion is false.
  std::function<Bytes(const Bytes& payload)> handler;
  bool answersVersion = true;

 private:
  void Answer(const Bytes& payload) override {
    Bytes reply = handler ? handler(payload) : Bytes{};
    if (reply.empty() && answersVersion && IsVersionQuery(payload)) reply = VersionReply();
    if (!reply.empty()) backend_.Queue(std::move(reply));
  }
};

// The log: `points` records whose bytes follow a simple pattern.
inline Bytes PatternLog(uint32_t points) {
  Bytes log(points * 32u);
  for (size_t i = 0; i < log.size(); ++i) log[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  return log;
}

// Answers CMD_READ_BLOCK from a memory image: track memory below 0x10000,
// log above.
inline Bytes ReadBlockReply(const Bytes& payload, const Bytes& track, const Bytes& log) {
  const uint32_t address = Le32At(payload, 1);
  const uint16_t length = static_cast<uint16_t>(payload[5] | (payload[6] << 8));
  Bytes data(length, 0xFF);
  for (uint32_t i = 0; i < length; ++i) {
    const uint32_t a = address + i;
    if (a < 0x10000) {
      if (a < track.size()) data[i] = track[a];
    } else if (a - 0x10000 < log.size()) {
      data[i] = log[a - 0x10000];
    }
  }
  return Frame(0x84, data);
}

struct TransferFixture : ScriptedLinkTest {
  PointGrid grid;
  LogDownload download{connection, grid};
  LogClear clear{connection};
  TrackImage image{connection, grid};
  FakeDevice device{backend};
  std::string dir = MakeTempDir("kelvo-transfer");

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenPortOnly());
    form.receiveBar.SetCounting(false);
    image.folder = dir;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }

  // Payloads of one command code, in order.
  std::vector<Bytes> Requests(uint8_t code) const {
    std::vector<Bytes> r;
    for (const Bytes& p : device.payloads)
      if (!p.empty() && p[0] == code) r.push_back(p);
    return r;
  }
  size_t CountMemo(const std::string& line) const {
    size_t n = 0;
    for (const std::string& m : form.memo) n += m == line;
    return n;
  }
};

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline Bytes ReadBytes(const std::string& path) {
  const std::string s = ReadFileBytes(path);
  return Bytes(s.begin(), s.end());
}

}  // namespace kelvo::test
