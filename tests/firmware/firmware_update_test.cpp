#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/connection.h"
#include "fake_platform.h"
#include "feedback/operation_guard.h"
#include "firmware/firmware_update.h"
#include "scratch_dir.h"
#include "ports/port_watch.h"
#include "inproc_sim.h"
#include "inproc_stack.h"
#include "protocol/codes.h"
#include "recorded_feedback.h"
#include "protocol/packet_link.h"
#include "shown_connection.h"
#include "sim_harness.h"
#include "ymodem_receiver.h"

namespace kelvo {
namespace {

using test::SeenFrame;

// Records when the port was opened and closed, on the test clock.
class TimedBackend : public test::ScriptedBackend {
 public:
  explicit TimedBackend(test::ManualClock& clock) : clock_(clock) {}
  bool Open(const std::string& name) override {
    openTimes.push_back(clock_.now);
    return ScriptedBackend::Open(name);
  }
  void Close() override {
    closeTimes.push_back(clock_.now);
    ScriptedBackend::Close();
  }
  std::vector<int64_t> openTimes, closeTimes;

 private:
  test::ManualClock& clock_;
};

// The device behind the scripted port: its firmware answers packets until a
// reboot; its boot loader answers each '1' with `cAnswer` and takes YMODEM.
struct ScriptedKelvo {
  bool firmwareRunning = true;
  std::vector<uint8_t> cAnswer = {'C', 'C'};
  std::vector<uint8_t> packetCodes;  // commands the firmware received
  int ones = 0, as = 0;
};

std::vector<uint8_t> Image(size_t size) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
  return v;
}

class FirmwareUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::MakeTempDir("kelvo-fwu");
    backend.respond = [this](const std::vector<uint8_t>& bytes) { DeviceSees(bytes); };
    receiver.script = [this](const SeenFrame& f, size_t i) {
      if (f.kind == SeenFrame::Raw) {
        if (f.raw == 'a') ++device.as;
        if (f.raw == '1') {
          ++device.ones;
          return device.cAnswer;
        }
        return std::vector<uint8_t>{};
      }
      return transferScript ? transferScript(f, i) : std::vector<uint8_t>{ymodem::ACK};
    };
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  void DeviceSees(const std::vector<uint8_t>& bytes) {
    if (bytes.size() >= 9 && bytes[0] == 0xA0 && bytes[1] == 0xA2) {
      if (!device.firmwareRunning) return;  // the boot loader ignores packets
      const uint8_t code = bytes[4];
      device.packetCodes.push_back(code);
      if (code == CMD_SYNC || code == CMD_REBOOT || code == CMD_LINK_MODE)
        backend.Queue(FramePacket(RSP_ACK, nullptr, 0));
      if (code == CMD_CONFIG && bytes[5] == SUB_FW_VERSION) {
        const uint8_t version[] = {'K', 'E', 'L', 'V', 'O', 0};
        backend.Queue(FramePacket(RSP_FW_VERSION, version, sizeof version));
      }
      if (code == CMD_CONFIG && bytes[5] == SUB_LOGGER_STATUS) {
        std::vector<uint8_t> status(12, 0);
        status[6] = 0x20;  // 2 MiB, no points, serial number 0
        status.insert(status.end(), {'b', 'o', 'b', 0});
        backend.Queue(
            FramePacket(RSP_LOGGER_STATUS, status.data(), static_cast<uint16_t>(status.size())));
      }
      if (code == CMD_REBOOT) device.firmwareRunning = false;
      return;
    }
    if (device.firmwareRunning) return;
    receiver.Take(bytes);
  }

  std::string WriteImage(const std::vector<uint8_t>& bytes, const std::string& name = "fw.bin") {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  size_t CountMemo(const std::string& line) const {
    return static_cast<size_t>(std::count(form.memo.begin(), form.memo.end(), line));
  }
  bool HasMemo(const std::string& line) const { return CountMemo(line) > 0; }

  // "Update" on fwFile, reopening the port of `selection` as it is at each
  // try; its boxes shown after the notices.
  UpdateResult Update() { return form.Present(updater.UpdateFirmware(fwFile, [this] { return selection; })); }

  std::string dir;
  std::string fwFile;
  PortSelection selection{3, 7};
  test::ManualClock clock;
  TimedBackend backend{clock};
  test::CountingPump pump;
  RecordedFeedback form;
  SerialChannel channel{backend, clock, pump, form};
  PacketLink link{channel, form};
  Connection connection{link, form};
  FirmwareUpdater updater{connection};
  ScriptedKelvo device;
  test::ScriptedYmodemReceiver receiver{backend, clock, form};
  test::ScriptedYmodemReceiver::Script transferScript;
};

TEST_F(FirmwareUpdateTest, RunningFirmwareIsRebootedReopenedDetectedAndProgrammed) {
  const std::vector<uint8_t> image = Image(131072);
  fwFile = WriteImage(image);
  const UpdateResult result = Update();

  EXPECT_EQ(result.outcome, Outcome::Done);
  EXPECT_EQ(form.boxes, (std::vector<std::string>{
                            "Firmware programmed successfully.\r Unplug and replug USB cable."}));
  EXPECT_EQ(device.packetCodes, (std::vector<uint8_t>{CMD_SYNC, CMD_REBOOT}));
  const std::vector<std::string> expectedMemo = {
      "Reboot device for firmware update...", "Device reboot OK...", "Disconnect device...",
      "Detecting device BootLoader...", "#", ".", "#", "BootLoader Found"};
  EXPECT_EQ(form.memo, expectedMemo);

  // Opened at the start, closed for the reboot, reopened at the first try
  // about 14 s later (13 pumped waits of 1000 ms and the try's own wait).
  ASSERT_EQ(backend.openTimes.size(), 2u);
  ASSERT_GE(backend.closeTimes.size(), 1u);
  const double reopenAfterS = (backend.openTimes[1] - backend.closeTimes[0]) / 1e6;
  EXPECT_NEAR(reopenAfterS, 14.0, 0.3);
  EXPECT_GE(pump.count, 14);

  EXPECT_EQ(receiver.DataBytes(), image);
  EXPECT_EQ(form.firmwareBar.Progress(), 100);
  EXPECT_EQ(channel.openPort, nullptr);
  EXPECT_FALSE(backend.isOpen);
  EXPECT_FALSE(connection.operations().Busy());
}

// The phase line through a whole update: each second of the reboot waits,
// the reopen, the boot loader search, the rising percentage of the
// transfer (the front end clears the line when the update returns); a
// device already in its boot loader skips the reboot seconds.
TEST_F(FirmwareUpdateTest, PhaseTextsFollowTheUpdate) {
  for (const bool running : {true, false}) {
    SCOPED_TRACE(running ? "firmware running" : "in its boot loader");
    device = {};
    device.firmwareRunning = running;
    form.phases.clear();
    fwFile = WriteImage(Image(20000));
    ASSERT_EQ(Update().outcome, Outcome::Done);

    std::vector<std::string> expected;
    if (running) {
      for (int s = 1; s <= 13; ++s) expected.push_back("Rebooting the device… " + std::to_string(s) + " of 13 s");
      expected.push_back("Reopening the port…");
    }
    expected.push_back("Looking for the boot loader…");
    const std::vector<std::string>& seen = form.phases;
    ASSERT_GT(seen.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + static_cast<long>(expected.size())), expected);
    // Then only the transfer's percentages, rising to 100.
    int last = -1;
    for (size_t i = expected.size(); i < seen.size(); ++i) {
      int percent = -1;
      ASSERT_EQ(std::sscanf(seen[i].c_str(), "Sending %d %%", &percent), 1) << seen[i];
      EXPECT_GE(percent, last);
      last = percent;
    }
    EXPECT_EQ(last, 100);
  }
}

TEST_F(FirmwareUpdateTest, DeviceAlreadyInBootloaderIsProgrammedWithoutReboot) {
  device.firmwareRunning = false;
  const std::vector<uint8_t> image = Image(3000);
  fwFile = WriteImage(image);
  const UpdateResult result = Update();

  EXPECT_EQ(result.outcome, Outcome::Done);
  EXPECT_FALSE(HasMemo("Reboot device for firmware update..."));
  EXPECT_EQ(form.memo, (std::vector<std::string>{"Detecting device BootLoader...", "#", ".", "#",
                                                 "BootLoader Found"}));
  EXPECT_EQ(backend.openTimes.size(), 1u);
  EXPECT_EQ(device.as, 1);
  EXPECT_EQ(receiver.DataBytes().size(), 3072u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), receiver.DataBytes().begin()));
  EXPECT_FALSE(backend.isOpen);
}

// A boot loader that answers with 'C' but never twice in a row (one still
// busy with a transfer cut off before, say) is no running firmware: no
// reboot command goes into it; it is looked for once more, and the update
// ends saying what state the device is in.
TEST_F(FirmwareUpdateTest, ABootLoaderThatWasHeardGetsNoRebootCommand) {
  device.firmwareRunning = false;
  device.cAnswer = {'C', 'x'};
  fwFile = WriteImage(Image(3000));
  const UpdateResult result = Update();
  EXPECT_EQ(result.outcome, Outcome::NoAnswer);
  EXPECT_FALSE(HasMemo("Reboot device for firmware update..."));
  EXPECT_EQ(CountMemo("Detecting device BootLoader..."), 2u);
  const std::vector<uint8_t> reboot = FramePacket(CMD_REBOOT, nullptr, 0);
  EXPECT_EQ(std::search(backend.written.begin(), backend.written.end(), reboot.begin(), reboot.end()),
            backend.written.end());
  EXPECT_EQ(form.memo.back(),
            "The device did not answer as a boot loader: unplug and replug it, then run the update again.");
  EXPECT_EQ(result.deviceState, form.memo.back());
}

TEST_F(FirmwareUpdateTest, DetectionMarksFollowTheBytesThatCome) {
  struct Case {
    std::string name;
    std::vector<uint8_t> answer;  // per '1'
    std::vector<std::string> marks;
  };
  // Each pass without a find ends with ".". One 'C' per '1': the second
  // comes only after the '1' sent before pass 15.
  std::vector<std::string> onePerOne = {"#"};
  for (int i = 0; i < 15; ++i) onePerOne.push_back(".");
  onePerOne.push_back("#");
  const std::vector<Case> cases = {
      {"two C", {'C', 'C'}, {"#", ".", "#"}},
      {"stray byte restarts the count", {'C', 'x', 'C', 'C'}, {"#", ".", "|", ".", "#", ".", "#"}},
      {"one C per '1'", {'C'}, onePerOne},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.memo.clear();
    device.firmwareRunning = false;
    device.cAnswer = c.answer;
    channel.openPort = channel.OpenSerialPort("COM3", "460800,N,8,1", channel.port, kRingSize, kReadBufferSize);
    EXPECT_TRUE(updater.DetectBootloader());
    std::vector<std::string> marks(form.memo.begin() + 1, form.memo.end() - 1);
    EXPECT_EQ(form.memo.front(), "Detecting device BootLoader...");
    EXPECT_EQ(form.memo.back(), "BootLoader Found");
    EXPECT_EQ(marks, c.marks);
  }
}

TEST_F(FirmwareUpdateTest, SilentBootloaderTakes32PassesAndFailsTwice) {
  device.firmwareRunning = false;
  device.cAnswer = {};
  fwFile = WriteImage(Image(2048));
  const int64_t start = clock.now;
  const UpdateResult result = Update();

  EXPECT_EQ(result.outcome, Outcome::NoAnswer);
  EXPECT_EQ(result.detail, "boot loader");
  EXPECT_EQ(form.boxes, (std::vector<std::string>{"Boot loader not detected!",
                                                  "Boot loader not detected!", "Device syn failed!!"}));
  EXPECT_EQ(CountMemo("."), 64u);
  EXPECT_EQ(CountMemo("Device sync failed!"), 2u);
  EXPECT_TRUE(HasMemo("Reboot device for firmware update..."));
  EXPECT_TRUE(HasMemo("Disconnect device..."));
  // Per detection: 'a', '1' twice, and again before passes 15 and 31.
  EXPECT_EQ(device.as, 2);
  EXPECT_EQ(device.ones, 8);
  // Two detections of about 6.4 s, the sync wait and 14 s of reboot waits.
  const double seconds = (clock.now - start) / 1e6;
  EXPECT_GT(seconds, 2 * 6.3 + 14);
  EXPECT_LT(seconds, 2 * 6.8 + 15);
  EXPECT_FALSE(backend.isOpen);
}

TEST_F(FirmwareUpdateTest, ReopenTriesUseTheSelectionOfTheMomentAndGiveUpAfterFive) {
  fwFile = WriteImage(Image(2048));
  // The port will not come back: every reopen fails.
  int pumps = 0;
  pump.onPump = [&] {
    if (backend.closes == 0) return;
    backend.openResult = false;
    // The user picks another port while the procedure waits.
    if (++pumps == 15) selection.port = 12;
  };
  const UpdateResult result = Update();
  EXPECT_EQ(result.outcome, Outcome::NoPort);
  EXPECT_EQ(result.detail, "reopen");
  EXPECT_EQ(form.boxes, (std::vector<std::string>{"Port reopen failed!!"}));
  // The last line says what state the device is in and what to do.
  EXPECT_EQ(form.memo, (std::vector<std::string>{
                           "Reboot device for firmware update...", "Device reboot OK...", "Disconnect device...",
                           "The device did not come back on its port: check the cable and the port, then run "
                           "the update again."}));
  // The start, then five tries: the first with COM3, the rest after the change.
  EXPECT_EQ(backend.openedNames,
            (std::vector<std::string>{"COM3", "COM3", "COM12", "COM12", "COM12", "COM12"}));
}

TEST_F(FirmwareUpdateTest, FileProblemsAreRefusedBeforeThePortIsTouched) {
  struct Case {
    std::string name;
    std::string fileText;  // the file name given
    std::string cause;     // the box's second line
  };
  const std::string big = WriteImage(Image(131073), "big.bin");
  const std::string empty = WriteImage({}, "empty.bin");
  const std::vector<Case> cases = {
      {"131073 bytes", big, big + " is 131073 bytes, larger than 131072"},
      {"empty", empty, empty + " is empty"},
      {"missing", dir + "/none.bin", dir + "/none.bin does not exist"},
      {"the initial single blank", " ", "No firmware file chosen: choose a .bin file with Browse"},
      {"a folder", dir, dir + " is a directory"},
  };
  // A connection made on the port stays as it was.
  connection.Connect({3, 7, OperationMode::DataLink});
  ASSERT_EQ(connection.connected, 1);
  const size_t sent = backend.written.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.boxes.clear();
    fwFile = c.fileText;
    const UpdateResult result = Update();
    EXPECT_EQ(result.outcome, Outcome::Refused);
    EXPECT_EQ(result.detail, "file");
    EXPECT_EQ(form.boxes, (std::vector<std::string>{c.fileText + " open error!!\r" + c.cause}));
  }
  EXPECT_TRUE(form.questions.empty());
  EXPECT_EQ(backend.written.size(), sent);
  EXPECT_EQ(connection.connected, 1);
  EXPECT_TRUE(backend.isOpen);
}

TEST_F(FirmwareUpdateTest, FileThatMayNotBeAnImageIsSentOnlyAfterYes) {
  struct Case {
    std::string name;
    size_t size;
    std::string fileName;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"a small text file", 6, "notes.txt", "its name does not end in .bin and it is smaller than 1 KB"},
      {"a large file of another name", 4096, "fw.hex", "its name does not end in .bin"},
      {"a small .bin file", 1023, "fw.bin", "it is smaller than 1 KB"},
      // A .bin of 64 KB, but the tool's own track memory image.
      {"the track memory image", 65536, "Drimo_TRK_64KB.bin",
       "its name is that of the track memory image this tool downloads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteImage(Image(c.size), c.fileName);
    fwFile = path;
    const std::string question = path + " (" + std::to_string(c.size) + " bytes): " + c.why +
                                 ", so it may not be a firmware image.\rSend it to the device anyway?";
    // No (the default) sends nothing.
    form.questions.clear();
    const UpdateResult refused = Update();
    EXPECT_EQ(refused.outcome, Outcome::Cancelled);
    EXPECT_EQ(refused.detail, "not confirmed");
    EXPECT_EQ(form.questions, (std::vector<std::string>{question}));
    EXPECT_TRUE(backend.openedNames.empty());
    EXPECT_TRUE(backend.written.empty());
  }
  // Yes sends it, byte for byte.
  device.firmwareRunning = false;
  const std::vector<uint8_t> image = Image(6);
  fwFile = WriteImage(image, "notes.txt");
  form.answers = {true};
  EXPECT_EQ(Update().outcome, Outcome::Done);
  const std::vector<uint8_t> received = receiver.DataBytes();
  ASSERT_GE(received.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), received.begin()));

  // A .bin file of exactly 1 KB asks nothing.
  form.questions.clear();
  fwFile = WriteImage(Image(1024));
  EXPECT_EQ(Update().outcome, Outcome::Done);
  EXPECT_TRUE(form.questions.empty());
}

TEST_F(FirmwareUpdateTest, PortThatCannotBeOpenedIsReported) {
  backend.openResult = false;
  fwFile = WriteImage(Image(2048));
  const UpdateResult result = Update();
  EXPECT_EQ(result.outcome, Outcome::NoPort);
  EXPECT_EQ(result.detail, "open");
  EXPECT_EQ(form.boxes, (std::vector<std::string>{"Port open failed!!"}));
  EXPECT_TRUE(backend.written.empty());
}

TEST_F(FirmwareUpdateTest, FailedTransferIsReportedAndThePortClosed) {
  device.firmwareRunning = false;
  transferScript = [](const SeenFrame& f, size_t) {
    if (f.kind == SeenFrame::Block && f.number == 1) return std::vector<uint8_t>{ymodem::NAK};
    return std::vector<uint8_t>{ymodem::ACK};
  };
  fwFile = WriteImage(Image(2048));
  const UpdateResult result = Update();
  EXPECT_EQ(result.outcome, Outcome::Failed);
  EXPECT_EQ(result.detail, "transfer");
  EXPECT_EQ(form.boxes, (std::vector<std::string>{"Firmware programmed unsuccessfully!!"}));
  EXPECT_EQ(channel.openPort, nullptr);
  EXPECT_FALSE(backend.isOpen);
}

TEST_F(FirmwareUpdateTest, AnOpenPortIsUsedAsItIs) {
  device.firmwareRunning = false;
  channel.openPort = channel.OpenSerialPort("COM5", "115200,N,8,1", channel.port, kRingSize, kReadBufferSize);
  connection.connected = 1;
  fwFile = WriteImage(Image(1024));
  const UpdateResult result = Update();
  EXPECT_EQ(result.outcome, Outcome::Done);
  EXPECT_EQ(backend.openedNames, (std::vector<std::string>{"COM5"}));
  EXPECT_EQ(channel.openPort, nullptr);
  EXPECT_EQ(connection.connected, 0);  // the connection ended with its port
}

// The update closes the port of a Data Link connection: the connection ends
// with it as a disconnect ends it, instead of a window that looks connected
// to a closed port.
TEST_F(FirmwareUpdateTest, ConnectionEndsWithThePortTheUpdateCloses) {
  test::ShownConnection shown{connection};
  connection.Connect({3, 7, OperationMode::DataLink});
  ASSERT_EQ(connection.connected, 1);
  ASSERT_EQ(shown.pages, true);
  shown.events.clear();
  form.memo.clear();
  device.packetCodes.clear();

  fwFile = WriteImage(Image(4096));
  const UpdateResult result = Update();
  EXPECT_EQ(result.outcome, Outcome::Done);
  EXPECT_EQ(connection.connected, 0);
  EXPECT_FALSE(connection.pagesEnabled);
  // The pages off, the choices open again, the button's caption back and
  // the end told.
  EXPECT_EQ(shown.events,
            (std::vector<std::string>{"dump shown", "pages off", "choices on", "button down", "ended"}));
  // It ended when the port closed for the reboot; nothing more was sent.
  const std::vector<std::string> head(form.memo.begin(), form.memo.begin() + 3);
  EXPECT_EQ(head, (std::vector<std::string>{"Reboot device for firmware update...",
                                            "Device disconnected.", "Device reboot OK..."}));
  EXPECT_EQ(CountMemo("Device disconnected."), 1u);
  EXPECT_EQ(device.packetCodes, (std::vector<uint8_t>{CMD_SYNC, CMD_REBOOT}));

  // The next connect connects again.
  device.firmwareRunning = true;
  shown.events.clear();
  connection.Connect({3, 7, OperationMode::DataLink});
  EXPECT_EQ(connection.connected, 1);
  EXPECT_EQ(shown.events.back(), "button up");
}

// An abort request (the window closing, Ctrl-C) ends the update as
// cancelled, with no box: a transfer under way is cancelled with CAN CAN,
// and a device whose firmware answered is not rebooted any more.
TEST_F(FirmwareUpdateTest, AbortEndsTheUpdateAsCancelled) {
  struct Case {
    const char* name;
    bool inBootloader;
    std::vector<uint8_t> packets;  // the firmware's commands
    bool canSent;
  };
  const Case cases[] = {
      {"during the transfer", true, {}, true},
      {"at the sync answer", false, {CMD_SYNC}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device = ScriptedKelvo{};
    device.firmwareRunning = !c.inBootloader;
    receiver.frames.clear();
    backend.written.clear();
    form.boxes.clear();
    channel.abortRequested = false;
    transferScript = [this](const SeenFrame& f, size_t) {
      if (f.kind == SeenFrame::Block && f.number == 2) channel.abortRequested = true;
      return std::vector<uint8_t>{ymodem::ACK};
    };
    const auto hook = backend.respond;
    backend.respond = [&, hook](const std::vector<uint8_t>& bytes) {
      hook(bytes);
      if (!c.inBootloader && bytes.size() >= 5 && bytes[0] == 0xA0 && bytes[4] == CMD_SYNC)
        channel.abortRequested = true;
    };
    fwFile = WriteImage(Image(5000));
    const UpdateResult result = Update();
    backend.respond = hook;

    EXPECT_EQ(result.outcome, Outcome::Cancelled);
    EXPECT_TRUE(form.boxes.empty());
    EXPECT_EQ(device.packetCodes, c.packets);
    const bool endsWithCan = backend.written.size() >= 2 &&
                             backend.written.back() == ymodem::CAN &&
                             backend.written[backend.written.size() - 2] == ymodem::CAN;
    EXPECT_EQ(endsWithCan, c.canSent);
    EXPECT_EQ(channel.openPort, nullptr);
    EXPECT_FALSE(backend.isOpen);
    EXPECT_FALSE(connection.operations().Busy());
  }
  channel.abortRequested = false;
}

TEST_F(FirmwareUpdateTest, SecondUpdateOrOtherOperationIsRefusedWhileOneRuns) {
  fwFile = WriteImage(Image(4096));
  std::vector<UpdateResult> nested;
  bool otherGranted = true;
  pump.onPump = [&] {
    if (!nested.empty()) return;
    nested.push_back(Update());  // a second click on "Update"
    OperationScope other(connection.operations(), "Download Data");
    otherGranted = other.Granted();
  };
  const UpdateResult result = Update();
  ASSERT_EQ(nested.size(), 1u);
  EXPECT_EQ(nested[0].outcome, Outcome::Refused);
  EXPECT_EQ(nested[0].detail, FirmwareUpdater::kOperationName);
  EXPECT_FALSE(otherGranted);
  EXPECT_EQ(result.outcome, Outcome::Done);
  EXPECT_EQ(device.packetCodes, (std::vector<uint8_t>{CMD_SYNC, CMD_REBOOT}));
  EXPECT_FALSE(connection.operations().Busy());
}

}  // namespace
}  // namespace kelvo

namespace kelvo::test {
namespace {

const char* const kProgrammed = "Firmware programmed successfully.\r Unplug and replug USB cable.";

// The stack, a scratch folder, and the simulator writing what its boot
// loader received to received.bin.
struct UpdateRig {
  explicit UpdateRig(std::vector<std::string> extra) : k(Args(dir, std::move(extra))) {}
  static std::vector<std::string> Args(const ScratchDir& dir, std::vector<std::string> extra) {
    std::vector<std::string> args = {"--firmware-out", dir / "received.bin", "--reboot-gone-ms", "1000"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  // Writes the image and runs the update on it.
  UpdateResult Update(const std::string& image) {
    std::ofstream(dir / "fw.bin", std::ios::binary) << image;
    return k.form.Present(k.firmware.UpdateFirmware(dir / "fw.bin", [] { return PortSelection{3, 7}; }));
  }
  ScratchDir dir;
  InProcessStack k;
};

TEST(InProcessUpdate, StrayByteAndNakedBlockAreRecoveredFrom) {
  UpdateRig u({"--bootloader", "--fault", "boot-stray", "--fault", "boot-nak:3"});
  const std::string image = ImageBytes(10000, 3);
  u.Update(image);
  EXPECT_EQ(u.k.form.boxes, std::vector<std::string>{kProgrammed});
  // 'C' then the stray byte: the count restarts.
  const std::vector<std::string> start = {"Detecting device BootLoader...", "#", ".", "|"};
  ASSERT_GE(u.k.form.memo.size(), start.size());
  EXPECT_TRUE(std::equal(start.begin(), start.end(), u.k.form.memo.begin()))
      << ::testing::PrintToString(u.k.form.memo);
  EXPECT_EQ(ReadFileBytes(u.dir / "received.bin"), image);
  EXPECT_EQ(CountOf(u.k.sim.trace, "# boot: NAK block 3"), 1u);
}

// A boot loader that, as standard YMODEM receivers do, asks for the next
// file with 'C' after acknowledging the EOT and ends its session with the
// end block: the 'C' comes just ahead of the end block's ACK.
TEST(InProcessUpdate, CAfterTheEotDoesNotHideTheEndBlocksAck) {
  UpdateRig u({"--bootloader", "--pace", "--fault", "c-after-eot"});
  const std::string image = ImageBytes(20000, 8);
  u.Update(image);
  EXPECT_EQ(u.k.form.boxes, std::vector<std::string>{kProgrammed});
  EXPECT_EQ(ReadFileBytes(u.dir / "received.bin"), image);
  EXPECT_EQ(CountOf(u.k.sim.trace, "# boot: programmed 20000 bytes"), 1u);
  EXPECT_EQ(CountOf(u.k.sim.trace, "# boot: block after the end of the session"), 0u);
}

TEST(InProcessUpdate, BootLoaderThatNeverAnswersIsReportedTwice) {
  UpdateRig u({"--bootloader", "--fault", "boot-silent"});
  const UpdateResult result = u.Update(ImageBytes(2000, 6));
  EXPECT_EQ(result.outcome, Outcome::NoAnswer);
  EXPECT_EQ(result.detail, "boot loader");
  const std::vector<std::string>& memo = u.k.form.memo;
  EXPECT_EQ(u.k.form.boxes, (std::vector<std::string>{"Boot loader not detected!", "Boot loader not detected!",
                                                      "Device syn failed!!"}));
  EXPECT_EQ(CountOf(memo, "."), 64u);
  EXPECT_EQ(CountOf(memo, "Device sync failed!"), 2u);
  EXPECT_EQ(CountOf(memo, "Reboot device for firmware update..."), 1u);
  EXPECT_EQ(u.k.channel.openPort, nullptr);
  EXPECT_FALSE(std::filesystem::exists(u.dir / "received.bin"));
}

int64_t Ms(int64_t ticks) { return ticks / 1000; }  // the manual clock counts microseconds

std::vector<uint8_t> ImageBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> v(size);
  for (uint8_t& b : v) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return v;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  const std::string s = ReadFileBytes(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(InProcessSimTest, FirmwareUpdateThroughRebootAndBootLoaderDeliversTheImage) {
  ScratchDir dir;
  InProcessStack k({"--firmware-out", dir / "received.bin", "--reboot-gone-ms", "1000"});
  const std::vector<uint8_t> image = ImageBytes(131072, 1);
  {
    std::ofstream(dir / "fw.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  EXPECT_EQ(k.form.Present(k.firmware.UpdateFirmware(dir / "fw.bin", [] { return PortSelection{3, 7}; })).outcome,
            Outcome::Done);
  EXPECT_EQ(k.form.memo, (std::vector<std::string>{"Reboot device for firmware update...",
                                                   "Device reboot OK...", "Disconnect device...",
                                                   "Detecting device BootLoader...", "#", ".", ".",
                                                   ".", ".", "#", "BootLoader Found"}));
  EXPECT_EQ(k.form.boxes,
            std::vector<std::string>{"Firmware programmed successfully.\r Unplug and replug USB cable."});
  EXPECT_EQ(FileBytes(dir / "received.bin"), image);
  ASSERT_GE(k.sim.trace.size(), 4u);
  EXPECT_EQ(k.sim.trace[0], "A0 A2 01 00 01 01 00 B0 B3");
  EXPECT_EQ(k.sim.trace[1], "A0 A2 01 00 14 14 00 B0 B3");
  EXPECT_EQ(k.sim.trace[2], "# gone for 1000 ms");
  EXPECT_EQ(CountOf(k.sim.trace, "# boot: programmed 131072 bytes"), 1u);
  // The port was opened twice: before the reboot and once it was back.
  EXPECT_EQ(k.sim.serial.successfulOpens, 2);
  EXPECT_FALSE(k.sim.serial.IsOpen());
  // The 5 + 8 s around the reboot passed on the test's clock.
  EXPECT_GE(Ms(k.sim.clock.now), 13000);
}

}  // namespace
}  // namespace kelvo::test

// The firmware update that watches its port while the device reboots: it
// reopens as soon as the device has left and come back, follows a device
// that comes back under another node by its USB identity, and keeps the
// fixed waits for a port it cannot see leave. Against the simulated device
// in process, on the manual clock.
namespace kelvo::test::watched {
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
  std::string image(3000, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 3);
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
}  // namespace kelvo::test::watched
