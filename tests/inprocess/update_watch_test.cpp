// The firmware update that watches its port while the device reboots: it
// reopens as soon as the device has left and come back, follows a device
// that comes back under another node by its USB identity, and keeps the
// fixed waits for a port it cannot see leave. Against the simulated device
// in process, on the manual clock.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "device/connection.h"
#include "firmware/firmware_update.h"
#include "inproc_sim.h"
#include "ports/port_watch.h"
#include "protocol/packet_link.h"
#include "recorded_feedback.h"
#include "scratch_dir.h"
#include "sim_harness.h"

namespace kelvo::test {
namespace {

// The simulated unit on the machine: its node is there while its port is,
// first /dev/ttyACM0 (COM1); once it has rebooted it answers under `after`.
class UnitOnTheBus : public SerialBackend, public PortWatch {
 public:
  UnitOnTheBus(InProcessSim& sim, std::string after) : sim_(sim), after_(std::move(after)) {}

  // The name the port answers to now, for the simulator's own.
  bool Open(const std::string& name) override {
    return (name == Current() || name == NodeNow()) && sim_.serial.Open(sim_.portName());
  }
  void Close() override { sim_.serial.Close(); }
  CommTimeouts GetTimeouts() override { return sim_.serial.GetTimeouts(); }
  void SetTimeouts(const CommTimeouts& t) override { sim_.serial.SetTimeouts(t); }
  void SetLineSettings(const std::string& mode) override { sim_.serial.SetLineSettings(mode); }
  size_t Read(uint8_t* buffer, size_t count) override { return sim_.serial.Read(buffer, count); }
  size_t Write(const uint8_t* bytes, size_t count) override { return sim_.serial.Write(bytes, count); }
  void PurgeReceiveAbort() override { sim_.serial.PurgeReceiveAbort(); }
  bool WaitReadable(uint32_t ms) override { return sim_.serial.WaitReadable(ms); }
  bool Lost() const override { return sim_.serial.Lost(); }

  bool Present(const std::string& port) const override {
    sim_.CatchUp();  // the device's time goes on while no port is open
    if (!sim_.wire().IsOpen()) rebooted_ = true;
    return sim_.wire().IsOpen() && (port == Current() || port == NodeNow());
  }
  UsbIdentity IdentityOf(const std::string& port) const override {
    return Present(port) ? identity : UsbIdentity{};
  }
  std::string NodeOf(const std::string& port) const override { return Present(port) ? NodeNow() : std::string(); }
  std::optional<ComPort> Carrying(const UsbIdentity& id) const override {
    sim_.CatchUp();
    if (!sim_.wire().IsOpen() || !id.Known() || !(id == identity)) return std::nullopt;
    return ComPort{rebooted_ && after_ != "COM1" ? 2 : 1, NodeNow()};
  }

  UsbIdentity identity{"1d50", "6089", "K-0042"};

 private:
  std::string NodeNow() const { return rebooted_ ? (after_ == "COM1" ? "/dev/ttyACM0" : after_) : "/dev/ttyACM0"; }
  std::string Current() const { return rebooted_ && after_ != "COM1" ? after_ : "COM1"; }

  InProcessSim& sim_;
  std::string after_;
  mutable bool rebooted_ = false;
};

struct UpdateRun {
  UpdateResult result;
  double seconds = 0;  // on the manual clock
  std::vector<std::string> memo, phases;
  std::string received, sent;
};

// One update of a 3,000-byte image on COM1 of a device that is away 3 s
// after its reboot; `watched`: the update is given the watch.
UpdateRun Update(bool watched, const std::string& after, bool identityKnown = true, int goneMs = 3000) {
  ScratchDir dir;
  InProcessSim sim({"--firmware-out", dir / "received.bin", "--reboot-gone-ms", std::to_string(goneMs)}, "COM3");
  UnitOnTheBus unit(sim, after);
  if (!identityKnown) unit.identity = {};
  RecordedFeedback form;
  CountingPump pump;
  SerialChannel channel{unit, sim.clock, pump, form};
  PacketLink link{channel, form};
  Connection connection{link, form};
  FirmwareUpdater firmware{connection, watched ? &unit : nullptr};
  const std::string image = ImageBytes(3000, 4);
  std::ofstream(dir / "fw.bin", std::ios::binary) << image;
  const int64_t start = sim.clock.now;
  UpdateRun run;
  run.result = form.Present(firmware.UpdateFirmware(dir / "fw.bin", [] { return PortSelection{1, 7}; }));
  run.seconds = static_cast<double>(sim.clock.now - start) / 1e6;
  run.memo = form.memo;
  run.phases = form.phases;
  run.received = ReadFileBytes(dir / "received.bin");
  run.sent = image;
  return run;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(UpdateWatch, ReopensAsSoonAsTheDeviceIsBackAndFollowsItToAnotherNode) {
  const UpdateRun fixed = Update(false, "COM1");
  const UpdateRun same = Update(true, "COM1");
  const UpdateRun moved = Update(true, "/dev/ttyACM1");
  for (const UpdateRun* r : {&fixed, &same, &moved}) {
    EXPECT_EQ(r->result.outcome, Outcome::Done) << ::testing::PrintToString(r->memo);
    EXPECT_TRUE(r->received == r->sent) << r->received.size() << " of " << r->sent.size() << " bytes";
    // The lines of the reboot stay, in their order.
    const auto at = [r](const std::string& line) { return std::find(r->memo.begin(), r->memo.end(), line); };
    EXPECT_LT(at("Reboot device for firmware update..."), at("Device reboot OK..."));
    EXPECT_LT(at("Device reboot OK..."), at("Disconnect device..."));
    EXPECT_LT(at("Disconnect device..."), at("BootLoader Found"));
  }
  // The fixed waits: 13 s, then a second before the first reopen.
  EXPECT_GE(fixed.seconds, 14.0);
  // Watched: the 3 s the device is away, not the 13 s of the fixed waits;
  // the rest (the probe, the boot loader, the transfer) as in the fixed run.
  for (const UpdateRun* r : {&same, &moved}) {
    EXPECT_GE(r->seconds, 3.0);
    EXPECT_LT(r->seconds, fixed.seconds - 10.0) << r->seconds << " against " << fixed.seconds;
  }
  EXPECT_TRUE(Has(same.phases, "Waiting for the device to come back\u2026 2 s")) << ::testing::PrintToString(same.phases);
  EXPECT_FALSE(Has(fixed.phases, "Waiting for the device to come back\u2026 2 s"));
  // Back under another node: found by its serial number, and the memo names both.
  EXPECT_TRUE(Has(moved.memo, "The device came back as /dev/ttyACM1 (it was /dev/ttyACM0)"))
      << ::testing::PrintToString(moved.memo);
  EXPECT_FALSE(Has(same.memo, "The device came back as /dev/ttyACM0 (it was /dev/ttyACM0)"));
}

// A device whose port never seems to leave (it is back before the watch
// looks) gets the fixed waits: the whole 13 s, then the reopen.
TEST(UpdateWatch, APortThatNeverLeavesGetsTheFixedWaits) {
  const UpdateRun stayed = Update(true, "COM1", true, 0);
  EXPECT_EQ(stayed.result.outcome, Outcome::Done) << ::testing::PrintToString(stayed.memo);
  EXPECT_TRUE(stayed.received == stayed.sent);
  EXPECT_GE(stayed.seconds, 14.0);
  EXPECT_TRUE(Has(stayed.phases, "Waiting for the device to come back\u2026 12 s"));
}

// Without a USB identity (a pty, a UART), a device that comes back under
// another node is not found there: the update ends as the reopen does.
TEST(UpdateWatch, WithoutAnIdentityOnlyThePortItselfIsReopened) {
  const UpdateRun lost = Update(true, "/dev/ttyACM1", false);
  EXPECT_TRUE(lost.received.empty());
  EXPECT_EQ(lost.result.outcome, Outcome::NoPort);
  EXPECT_EQ(lost.result.detail, "reopen");
}

}  // namespace
}  // namespace kelvo::test
