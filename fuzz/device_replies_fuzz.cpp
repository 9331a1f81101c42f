// The device's answers come from the fuzz input, through the real operations:
// the connection (link mode, sync, firmware version, logger status) followed
// by a log download, a track-image download, the serial-number and user-name
// writes, and the self-test.
//
// Nothing may be taken from outside the reply it belongs to. To see that,
// each input runs twice: before every request the bytes of the reply frame
// that belong to no reply received or in progress are filled with 0x00 in
// one run and 0xFF in the other. Whatever the operations show, send or store
// must be the same in both runs. Besides: the device's texts stay within
// their fields, a download keeps only whole answered blocks and no more than
// was asked for, and a count of points beyond the log's capacity is refused
// before any block is read.
//
// Input: byte 0 picks the operation, a few bytes follow for its settings,
// then the answers. For every request the device takes the next chunk(s):
// a header byte h, then (except for silence) a length byte and that many
// bytes.
//   h & 3 == 0  the bytes as they are
//   h & 3 == 1  a well-formed frame: the first byte is the reply code
//   h & 3 == 2  a well-formed frame with the reply code the request expects;
//               with h & 8 and a block request, the bytes repeated to the
//               length asked for
//   h & 3 == 3  silence
//   h & 4       another chunk follows for the same request
// Once the input is used up the device is silent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/connection.h"
#include "device/device_settings.h"
#include "device/self_test.h"
#include "device/test_items.h"
#include "fake_platform.h"
#include "fuzz/fuzz_support.h"
#include "protocol/codes.h"
#include "recorded_feedback.h"
#include "protocol/packet_link.h"
#include "shown_connection.h"
#include "trackdata/point_grid.h"
#include "trackdata/sbp_record.h"
#include "transfer/log_download.h"
#include "transfer/track_image.h"

namespace {

using namespace kelvo;
using namespace kelvo::fuzz;
using Bytes = std::vector<uint8_t>;


class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t Byte() { return empty() ? 0 : data_[at_++]; }
  Bytes Take(size_t n) {
    n = std::min(n, size_ - std::min(at_, size_));
    Bytes b(data_ + at_, data_ + at_ + n);
    at_ += n;
    return b;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The reply code a request is answered with (index: the reply's place among
// the answers to this request).
uint8_t ExpectedReply(const Bytes& request, int index) {
  switch (request[0]) {
    case CMD_CONFIG:
      if (request.size() >= 2) {
        switch (request[1]) {
          case SUB_WRITE_SERIAL:
          case SUB_WRITE_USERNAME:
          case SUB_LOGGER_STATUS:
          case SUB_FW_VERSION:
            return static_cast<uint8_t>(0x80 | request[1]);
          default:
            break;
        }
      }
      return RSP_ACK;
    case CMD_READ_BLOCK:
      return RSP_BLOCK_DATA;
    case CMD_BIT_START:
      return index == 0 ? RSP_ACK : RSP_BIT_RESULT;
    case CMD_BIT_VALUES:
      return RSP_BIT_VALUES;
    default:
      return RSP_ACK;
  }
}

// Bytes of the reply frame that belong to no reply: before a request, after
// the frame the receiver is in (or everything past the frame start when it
// waits for one).
void FillStaleReplyBytes(PacketLink& link, uint8_t canary) {
  size_t from = 0;
  switch (link.state) {
    case ReceiverState::AwaitA0:
    case ReceiverState::AwaitA2:
    case ReceiverState::LengthLow:
      from = 2;
      break;
    case ReceiverState::LengthHigh:
      from = 3;
      break;
    default:
      from = 4 + static_cast<size_t>(link.ReplyLength());
      break;
  }
  if (from < link.ReplyFrame.size()) std::fill(link.ReplyFrame.begin() + static_cast<long>(from), link.ReplyFrame.end(), canary);
}

// Splits what the program writes into requests and answers each from the
// input.
class FuzzDevice {
 public:
  FuzzDevice(test::ScriptedBackend& backend, PacketLink& link, Input& input, uint8_t canary)
      : backend_(backend), link_(link), input_(input), canary_(canary) {
    backend_.respond = [this](const Bytes& bytes) { Take(bytes); };
  }

  std::vector<Bytes> requests;

 private:
  void Take(const Bytes& bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    while (pending_.size() >= 4) {
      const size_t length = pending_[2] | (pending_[3] << 8);
      if (pending_.size() < length + 8) return;
      Bytes payload(pending_.begin() + 4, pending_.begin() + 4 + static_cast<long>(length));
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(length + 8));
      KELVO_CHECK(!payload.empty(), "a request without a code");
      requests.push_back(payload);
      FillStaleReplyBytes(link_, canary_);
      Answer(payload);
    }
  }

  void Answer(const Bytes& request) {
    for (int index = 0; !input_.empty(); ++index) {
      const uint8_t h = input_.Byte();
      const int kind = h & 3;
      if (kind == 3) break;
      Bytes data = input_.Take(input_.Byte());
      if (kind == 0) {
        if (!data.empty()) backend_.Queue(data);
      } else {
        uint8_t code = ExpectedReply(request, index);
        if (kind == 1) {
          if (data.empty()) data.push_back(0);
          code = data[0];
          data.erase(data.begin());
        } else if ((h & 8) != 0 && request[0] == CMD_READ_BLOCK && request.size() >= 7) {
          const size_t wanted = request[5] | (request[6] << 8);
          Bytes block(wanted, 0);
          for (size_t i = 0; !data.empty() && i < wanted; ++i) block[i] = data[i % data.size()];
          data.swap(block);
        }
        if (data.size() > kMaxPayload - 1u) data.resize(kMaxPayload - 1u);
        backend_.Queue(FramePacket(code, data.data(), static_cast<uint16_t>(data.size())));
      }
      if ((h & 4) == 0) break;
    }
  }

  test::ScriptedBackend& backend_;
  PacketLink& link_;
  Input& input_;
  uint8_t canary_;
  Bytes pending_;
};

// What a run shows, sends and stores.
struct Observation {
  std::vector<std::string> memo, boxes;  // the notices and the results' boxes
  std::string caption;                   // of the device identified last
  std::vector<Bytes> requests;
  std::vector<std::string> texts;  // what the display is told to show
  std::string file;
  std::vector<int> outcomes;
  bool operator==(const Observation&) const = default;
};

// The whole program stack around one scripted device.
struct Stack {
  test::ScriptedBackend backend;
  test::ManualClock clock;
  test::CountingPump pump;
  RecordedFeedback form;
  SerialChannel channel{backend, clock, pump, form};
  PacketLink link{channel, form};
  Connection connection{link, form};
  DeviceSettings settings{connection};
  SelfTest selfTest{connection};
  PointGrid grid;
  LogDownload download{connection, grid};
  TrackImage trackImage{connection, grid};

  test::ShownConnection shown{connection};

  Stack() {
    clock.step = 1000;  // one read per poll cycle
  }

  void OpenPort() {
    channel.openPort = channel.OpenSerialPort("COM3", "460800,N,8,1", channel.port, kRingSize, kReadBufferSize);
  }
};

void CheckDeviceInfo(const DeviceInfo& info) {
  KELVO_CHECK(info.firmwareVersion.size() <= kFirmwareVersionMax);
  KELVO_CHECK(info.userName.size() <= kUserNameMax);
  KELVO_CHECK(info.firmwareVersion.find('\0') == std::string::npos);
  KELVO_CHECK(info.userName.find('\0') == std::string::npos);
}

// Data bytes of the last reply taken (its code not counted).
size_t LastReplyDataBytes(const PacketLink& link) {
  return link.ReplyLength() > 0 ? link.ReplyLength() - 1u : 0u;
}

size_t CountRequests(const std::vector<Bytes>& requests, uint8_t code) {
  return static_cast<size_t>(std::count_if(requests.begin(), requests.end(),
                                           [&](const Bytes& r) { return r[0] == code; }));
}

void RunLogDownload(Stack& s, const FuzzDevice& device, uint16_t blockSize, Observation& seen) {
  const size_t before = device.requests.size();
  const DeviceInfo info = s.connection.deviceInfo;
  DownloadRequest request;
  request.file = PrivatePath("log.sbp");
  request.blockSize = blockSize;
  const std::string& logFile = request.file;
  const DownloadResult result = s.form.Present(s.download.DownloadLog(request));
  const std::vector<Bytes> asked(device.requests.begin() + static_cast<long>(before), device.requests.end());

  const uint64_t logBytes = static_cast<uint64_t>(info.pointsLogged) * kSbpRecordSize;
  const uint32_t stored = result.bytesKept;
  seen.file = ReadWholeFile(logFile);
  KELVO_CHECK(seen.file.size() == stored, std::to_string(seen.file.size()) + " bytes in the file, " + std::to_string(stored) + " stored");
  KELVO_CHECK(stored <= logBytes);
  KELVO_CHECK(s.grid.PointRowCounter == stored / kSbpRecordSize);
  if (logBytes > info.logCapacity)
    KELVO_CHECK(CountRequests(asked, CMD_READ_BLOCK) == 0,
                std::to_string(info.pointsLogged) + " points for a capacity of " + std::to_string(info.logCapacity) + " bytes");
  if (result.ok()) KELVO_CHECK(stored == logBytes);
  seen.outcomes.push_back(static_cast<int>(result.outcome));
  seen.outcomes.push_back(static_cast<int>(stored));
}

Observation Run(const uint8_t* data, size_t size, uint8_t canary) {
  const auto stack = std::make_unique<Stack>();
  Stack& s = *stack;
  Input input(data, size);
  const uint8_t operation = input.Byte() % 6;
  Observation seen;
  std::error_code ec;
  std::filesystem::remove(PrivatePath("log.sbp"), ec);
  std::filesystem::remove(PrivatePath(kTrackImageDownloadName), ec);
  s.trackImage.folder = PrivateFolder();

  switch (operation) {
    case 0:
    case 1: {
      // Connect in Data Link or Test mode; a connection in Data Link mode
      // goes on with a log download in blocks of 1 to 8 KB.
      const uint16_t blockKb = static_cast<uint16_t>(1 + input.Byte() % 8);
      const uint16_t blockSize = static_cast<uint16_t>(blockKb * 1024);
      FuzzDevice device(s.backend, s.link, input, canary);
      s.form.Present(s.connection.Connect({3, 7, operation == 0 ? OperationMode::DataLink : OperationMode::Test}));
      CheckDeviceInfo(s.connection.deviceInfo);
      // Connected: the last reply was the logger status, with all its numbers.
      if (s.connection.connected == 1) KELVO_CHECK(LastReplyDataBytes(s.link) >= 12, std::to_string(LastReplyDataBytes(s.link)));
      seen.outcomes.push_back(s.connection.connected);
      if (s.connection.connected == 1 && operation == 0) RunLogDownload(s, device, blockSize, seen);
      seen.requests = device.requests;
      break;
    }
    case 2: {
      s.OpenPort();
      FuzzDevice device(s.backend, s.link, input, canary);
      const TrackTransferResult result = s.form.Present(s.trackImage.DownloadTrackImage());
      seen.file = ReadWholeFile(PrivatePath(kTrackImageDownloadName));
      KELVO_CHECK(seen.file.size() <= kTrackImageBytes);
      if (result.ok()) KELVO_CHECK(seen.file.size() == kTrackImageBytes);
      seen.outcomes.push_back(static_cast<int>(result.outcome));
      seen.requests = device.requests;
      break;
    }
    case 3: {
      uint32_t number = 0;
      for (int i = 0; i < 4; ++i) number |= static_cast<uint32_t>(input.Byte()) << (8 * i);
      number %= kMaxSerialNumber + 1;
      char text[16];
      std::snprintf(text, sizeof text, "%09u", number);
      s.OpenPort();
      FuzzDevice device(s.backend, s.link, input, canary);
      const uint32_t before = s.connection.deviceInfo.serialNumber;
      const SettingResult result = s.form.Present(s.settings.WriteSerialNumberText(text));
      const uint32_t after = s.connection.deviceInfo.serialNumber;
      if (result.ok()) {
        KELVO_CHECK(after == number);
        KELVO_CHECK(LastReplyDataBytes(s.link) >= 4, "a short echo confirmed the write");
      } else {
        KELVO_CHECK(after == before);
      }
      seen.outcomes.push_back(static_cast<int>(result.outcome));
      seen.requests = device.requests;
      break;
    }
    case 4: {
      std::string name;
      for (size_t n = input.Byte() % (kUserNameInputMax + 1); n > 0; --n)
        name.push_back(static_cast<char>('!' + input.Byte() % 94));
      s.OpenPort();
      FuzzDevice device(s.backend, s.link, input, canary);
      const std::string before = s.connection.deviceInfo.userName;
      const SettingResult result = s.form.Present(s.settings.WriteUserName(name));
      if (result.ok()) {
        KELVO_CHECK(s.connection.deviceInfo.userName == name);
        KELVO_CHECK(LastReplyDataBytes(s.link) >= std::max<size_t>(name.size(), 1), "a short echo confirmed the write");
      } else {
        KELVO_CHECK(s.connection.deviceInfo.userName == before);
      }
      CheckDeviceInfo(s.connection.deviceInfo);
      seen.outcomes.push_back(static_cast<int>(result.outcome));
      seen.requests = device.requests;
      break;
    }
    case 5: {
      const uint8_t ticks[2] = {input.Byte(), input.Byte()};
      size_t i = 0;
      TestMask mask = 0;
      for (const TestItem& item : kTestItems) {
        if ((ticks[i / 8] >> (i % 8)) & 1) mask |= TestItemBit(item.tag);
        ++i;
      }
      s.OpenPort();
      FuzzDevice device(s.backend, s.link, input, canary);
      const SelfTestResult run = s.form.Present(s.selfTest.RunSelfTest(mask));
      KELVO_CHECK(!run.resultReceived || run.acknowledged);
      if (run.resultReceived)
        // Passed: every requested item passed, and the battery, when it was
        // asked for, was read.
        KELVO_CHECK((run.verdict == VerdictPassed) ==
                    ((run.requested | run.passed) == run.passed &&
                     (run.battery.has_value() || (run.requested & kBatteryItemBit) == 0)));
      seen.outcomes.insert(seen.outcomes.end(), {run.acknowledged, run.resultReceived, static_cast<int>(run.passed),
                                                 run.battery ? static_cast<int>(*run.battery) : -1, run.verdict});
      seen.requests = device.requests;
      break;
    }
  }

  seen.memo = s.form.memo;
  seen.boxes = s.form.boxes;
  seen.caption = s.shown.caption;
  // The proposed log file names the time of day: left out.
  for (const std::string& shown : s.shown.events)
    if (shown.rfind("file ", 0) != 0) seen.texts.push_back(shown);
  return seen;
}

std::string FirstDifference(const Observation& a, const Observation& b) {
  auto lines = [](const std::vector<std::string>& x, const std::vector<std::string>& y, const char* what) {
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
      const std::string l = i < x.size() ? x[i] : "(none)";
      const std::string r = i < y.size() ? y[i] : "(none)";
      if (l != r) return std::string(what) + " " + std::to_string(i) + ": \"" + l + "\" / \"" + r + "\"";
    }
    return std::string();
  };
  for (const std::string& d : {lines(a.memo, b.memo, "memo line"), lines(a.boxes, b.boxes, "box"),
                               lines(a.texts, b.texts, "shown")})
    if (!d.empty()) return d;
  if (a.caption != b.caption) return "caption \"" + a.caption + "\" / \"" + b.caption + "\"";
  if (a.requests != b.requests) return "the requests sent";
  if (a.file != b.file) return "the file written";
  return "the outcomes";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Observation zeros = Run(data, size, 0x00);
  const Observation ones = Run(data, size, 0xFF);
  if (!(zeros == ones))
    Fail("the result depends on bytes outside the replies", FirstDifference(zeros, ones));
  return 0;
}
