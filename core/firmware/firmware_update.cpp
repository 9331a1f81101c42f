#include "firmware/firmware_update.h"

#include "feedback/operation_guard.h"
#include "files/whole_file.h"
#include "firmware/firmware_file.h"
#include "protocol/codes.h"

namespace kelvo {
namespace {

// The two waits after the reboot command: 5 s, then 8 s.
constexpr int kRebootWaitSeconds = 13;
// How often a watched port is looked at while the device reboots.
constexpr uint16_t kWatchStepMs = 100;

}  // namespace

std::string DeviceStateAfter(UpdateStage stage, Outcome outcome) {
  if (outcome == Outcome::Done) return {};
  switch (stage) {
    case UpdateStage::Checking:
      return {};
    case UpdateStage::Probing:
      return "The device was not changed: run the update again.";
    case UpdateStage::Rebooting:
      return outcome == Outcome::NoPort
                 ? "The device did not come back on its port: check the cable and the port, then run "
                   "the update again."
                 : "The device is restarting into its boot loader: run the update again to program it.";
    case UpdateStage::Detecting:
      return outcome == Outcome::Cancelled
                 ? "The device may be waiting in its boot loader: run the update again to program it."
                 : "The device did not answer as a boot loader: unplug and replug it, then run the "
                   "update again.";
    case UpdateStage::Sending:
      return "The device is in its boot loader without firmware: run the update again to program "
             "it; it stays in the boot loader until then.";
  }
  return {};
}

FirmwareUpdater::FirmwareUpdater(Connection& connection, const PortWatch* watch)
    : sender(connection.channel(), connection.form()),
      connection_(connection),
      watch_(watch),
      channel_(connection.channel()),
      link_(connection.link()),
      form_(connection.form()) {}

UpdateResult FirmwareUpdater::UpdateFirmware(const std::string& path, const PortChoice& choosePort,
                                             bool fileChecked) {
  return Guarded<UpdateResult>(connection_.operations(), kOperationName, [&] {
    // The file first: a refused one leaves every port, and a connection
    // made on one, as they were.
    if (!fileChecked) {
      if (std::optional<UpdateResult> refused = CheckFile(path)) return *refused;
    }
    return RunFirmwareUpdate(path, choosePort);
  });
}

void FirmwareUpdater::Wait(uint16_t ms) {
  if (channel_.openPort != nullptr) {
    channel_.PollPortFor(ms);
  } else {
    channel_.clock().Sleep(ms);
  }
}

void FirmwareUpdater::CloseIfOpen() {
  if (channel_.openPort != nullptr) {
    channel_.CloseSerialPort(channel_.openPort);
    channel_.openPort = nullptr;
  }
  // A window connected to a closed port would offer operations that cannot
  // work and a Disconnect that has nothing to end.
  connection_.EndConnectionWithoutPort();
}

UpdateResult FirmwareUpdater::Finish(Outcome outcome, std::string detail, std::string box) {
  return Boxed<UpdateResult>(outcome, std::move(box), std::move(detail));
}

std::optional<UpdateResult> FirmwareUpdater::CheckFile(const std::string& path) {
  const FirmwareFileCheck check = CheckFirmwareFile(path);
  switch (check.verdict) {
    case FirmwareFileCheck::Verdict::Accept: return std::nullopt;
    case FirmwareFileCheck::Verdict::Refuse:
      sender.SetUpdateProgress(0);  // no gauge of an earlier run beside the box
      return Finish(Outcome::Refused, "file", path + " open error!!\r" + check.RefusalText());
    case FirmwareFileCheck::Verdict::Ask: break;
  }
  if (form_.Ask(check.Question())) return std::nullopt;
  return MakeResult<UpdateResult>(Outcome::Cancelled, "not confirmed");
}

UpdateResult FirmwareUpdater::RunFirmwareUpdate(const std::string& path, const PortChoice& choosePort) {
  stage_ = UpdateStage::Checking;
  bootloaderHeard_ = false;
  UpdateResult result = RunSteps(path, choosePort);
  result.ran = true;
  result.deviceState = DeviceStateAfter(stage_, result.outcome);
  if (!result.deviceState.empty()) form_.MemoLine(result.deviceState);
  rebootSecond_ = -1;
  sender.progressShown = nullptr;
  // However it ended, no port stays open.
  CloseIfOpen();
  return result;
}

bool FirmwareUpdater::PumpedWaits(int seconds) {
  for (int i = 0; i < seconds; ++i) {
    if (rebootSecond_ >= 0 && rebootSecond_ < kRebootWaitSeconds) {
      ++rebootSecond_;
      form_.SetPhaseText("Rebooting the device… " + std::to_string(rebootSecond_) + " of " +
                         std::to_string(kRebootWaitSeconds) + " s");
    }
    channel_.PumpMessages();
    if (channel_.abortRequested) return false;
    Wait(1000);
  }
  return true;
}

bool FirmwareUpdater::WatchedRebootWaits(const std::string& port, const UsbIdentity& identity, bool* back) {
  bool left = false;
  *back = false;
  for (int waited = 0; waited < kRebootWaitSeconds * 1000; waited += kWatchStepMs) {
    if (waited % 1000 == 0)
      form_.SetPhaseText("Waiting for the device to come back\u2026 " + std::to_string(waited / 1000) + " s");
    channel_.PumpMessages();
    if (channel_.abortRequested) return false;
    Wait(kWatchStepMs);
    const bool here = watch_->Present(port) || (identity.Known() && watch_->Carrying(identity));
    if (!here && !left) {
      left = true;
      form_.MemoLine("Device reboot OK...");
      form_.MemoLine("Disconnect device...");
    } else if (here && left) {
      *back = true;
      return true;
    }
  }
  // A port that never left the bus has had the fixed waits.
  if (!left) {
    form_.MemoLine("Device reboot OK...");
    form_.MemoLine("Disconnect device...");
  }
  return true;
}

UpdateResult FirmwareUpdater::RunSteps(const std::string& fileName, const PortChoice& choosePort) {
  sender.SetUpdateProgress(0);

  const LoadedFile image = LoadWholeFile(fileName);
  if (image.code != kLoadOk || image.length == 0 || image.length > kMaxFirmwareBytes)
    return Finish(Outcome::Failed, "file", fileName + " open error!!");

  if (channel_.openPort == nullptr) connection_.ReopenPort(choosePort());
  if (channel_.openPort == nullptr) {
    return Finish(Outcome::NoPort, "open", "Port open failed!!");
  }

  stage_ = UpdateStage::Probing;
  channel_.ClearReceiveRing(*channel_.openPort);
  // The rest of a reply the device was cut off in goes first.
  channel_.DrainUntilQuiet(*channel_.openPort);
  link_.SendCommand(channel_.openPort, CMD_SYNC);
  const bool firmwareAnswered = link_.AwaitPacket(channel_.openPort, 0, 250) != -1;
  if (channel_.abortRequested) return MakeResult<UpdateResult>(Outcome::Cancelled);

  if (!firmwareAnswered) stage_ = UpdateStage::Detecting;
  bool alreadyInBootloader = !firmwareAnswered && DetectBootloader();
  if (channel_.abortRequested) return MakeResult<UpdateResult>(Outcome::Cancelled);
  // A boot loader that was heard, if not twice in a row (one still busy with
  // an earlier transfer that was cut off, say), is no firmware: a reboot
  // command would be taken as data. Look for it once more instead.
  if (!alreadyInBootloader && !firmwareAnswered && bootloaderHeard_) {
    alreadyInBootloader = DetectBootloader();
    if (channel_.abortRequested) return MakeResult<UpdateResult>(Outcome::Cancelled);
    if (!alreadyInBootloader) return Finish(Outcome::NoAnswer, "boot loader", "Device syn failed!!");
  }
  if (!alreadyInBootloader) {
    stage_ = UpdateStage::Rebooting;
    // The port the device is on, and who it is, while it is still there.
    const std::string port = channel_.openPort->name;
    const bool watched = watch_ != nullptr && watch_->Present(port);
    const UsbIdentity identity = watched ? watch_->IdentityOf(port) : UsbIdentity{};
    const std::string node = watched ? watch_->NodeOf(port) : std::string();
    form_.MemoLine("Reboot device for firmware update...");
    link_.SendCommand(channel_.openPort, CMD_REBOOT);
    link_.WaitForReply(channel_.openPort, RSP_ACK, 250);
    CloseIfOpen();
    bool back = false;
    if (watched) {
      if (!WatchedRebootWaits(port, identity, &back)) return MakeResult<UpdateResult>(Outcome::Cancelled);
    } else {
      rebootSecond_ = 0;
      if (!PumpedWaits(5)) return MakeResult<UpdateResult>(Outcome::Cancelled);
      form_.MemoLine("Device reboot OK...");
      form_.MemoLine("Disconnect device...");
      if (!PumpedWaits(8)) return MakeResult<UpdateResult>(Outcome::Cancelled);
      rebootSecond_ = -1;
    }
    form_.SetPhaseText("Reopening the port…");

    bool movedTold = false;
    for (int attempt = 0; attempt < 5 && channel_.openPort == nullptr; ++attempt) {
      // A device seen back is opened at once; the next tries a second apart.
      if ((attempt > 0 || !back) && !PumpedWaits(1)) return MakeResult<UpdateResult>(Outcome::Cancelled);
      // The choice as it is now: the user may have changed it meanwhile.
      PortSelection selection = choosePort();
      // The unit itself, wherever it came back: by its USB identity.
      if (identity.Known()) {
        if (const std::optional<ComPort> carrier = watch_->Carrying(identity)) {
          if (carrier->device != node && !movedTold) {
            form_.MemoLine("The device came back as " + carrier->device + " (it was " + node + ")");
            movedTold = true;
          }
          selection.port = static_cast<uint8_t>(carrier->number);
          selection.device = carrier->device;
        }
      }
      connection_.ReopenPort(selection);
    }
    if (channel_.openPort == nullptr) return Finish(Outcome::NoPort, "reopen", "Port reopen failed!!");
    stage_ = UpdateStage::Detecting;
    const bool found = DetectBootloader();
    if (channel_.abortRequested) return MakeResult<UpdateResult>(Outcome::Cancelled);
    if (!found) return Finish(Outcome::NoAnswer, "boot loader", "Device syn failed!!");
  }

  sender.progressShown = [this](int percent) {
    form_.SetPhaseText("Sending " + std::to_string(percent) + " %");
  };
  channel_.PumpMessages();
  stage_ = UpdateStage::Sending;
  const uint8_t result = sender.YmodemSend(image.data.data(), "Y_mode_fn", image.length);
  if (result == YmodemSender::kCancelled) return MakeResult<UpdateResult>(Outcome::Cancelled);
  if (result != 0) return Finish(Outcome::Failed, "transfer", "Firmware programmed unsuccessfully!!");
  CloseIfOpen();
  return Finish(Outcome::Done, {}, "Firmware programmed successfully.\r Unplug and replug USB cable.");
}

bool FirmwareUpdater::DetectBootloader() {
  channel_.ClearReceiveRing(channel_.port);
  SerialPort* port = channel_.openPort;
  if (port == nullptr) return false;

  form_.SetPhaseText("Looking for the boot loader…");
  sender.YmodemPutByte('a');
  channel_.PollPortFor(150);
  sender.YmodemPutByte('1');
  channel_.PollPortFor(150);
  channel_.PurgeReceive(*port);
  channel_.ClearReceiveRing(*port);
  sender.YmodemPutByte('1');

  form_.MemoLine("Detecting device BootLoader...");
  channel_.PollPortFor(500);

  int consecutive = 0;
  for (int j = 0; j < 32; ++j) {
    if (channel_.abortRequested) return false;  // the caller ends the run
    if (j % 16 == 15) {
      sender.YmodemPutByte('1');
      channel_.PollPortFor(500);
    }
    const int byte = sender.ReceiveByteTimed(15);
    if (byte != kNoByte) {
      if (byte == ymodem::CRC_MODE) {
        bootloaderHeard_ = true;
        ++consecutive;
        form_.MemoLine("#");
      } else {
        consecutive = 0;
        form_.MemoLine("|");
      }
      if (consecutive >= 2) {
        form_.MemoLine("BootLoader Found");
        return true;
      }
    }
    channel_.PollPortFor(125);
    form_.MemoLine(".");
  }
  form_.Notice("Boot loader not detected!");
  form_.MemoLine("Device sync failed!");
  return false;
}

}  // namespace kelvo
