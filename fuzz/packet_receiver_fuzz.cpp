// Arbitrary bytes into the packet receiver: it must never read or write
// outside its frame, whatever arrives.
#include <cstddef>
#include <cstdint>

#include "link/memory_form.h"
#include "link/packet_link.h"
#include "link/system_clock.h"

namespace {

class NullBackend : public kelvo::SerialBackend {
 public:
  bool Open(const std::string&) override { return false; }
  void Close() override {}
  kelvo::CommTimeouts GetTimeouts() override { return {}; }
  void SetTimeouts(const kelvo::CommTimeouts&) override {}
  void SetLineSettings(const std::string&) override {}
  size_t Read(uint8_t*, size_t) override { return 0; }
  size_t Write(const uint8_t*, size_t count) override { return count; }
  void PurgeReceiveAbort() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kelvo::MemoryForm form;
  static NullBackend backend;
  static kelvo::SteadyClock clock;
  static kelvo::NoMessagePump pump;
  static kelvo::SerialChannel channel(backend, clock, pump, form);
  static kelvo::PacketLink link(channel, form);
  form.CGauge_uart.SetTag(0);
  form.CGauge_uart.SetMaxValue(1 << 30);
  for (size_t i = 0; i < size; ++i) {
    if (link.FeedReceiver(data[i])) {
      // A completed packet: its length field must describe what was stored.
      if (link.ReplyLength() == 0 || link.ReplyLength() > kelvo::kMaxPayload) __builtin_trap();
    }
  }
  return 0;
}
