// The core over the in-process simulator: the link stack, the connection and
// the operations that tests drive, with the form set up as the window starts
// (COM3 at 460800 bps, Data Link mode). For suites that link kelvo_insim and
// the core libraries.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "device/connection.h"
#include "device/device_settings.h"
#include "device/self_test.h"
#include "firmware/firmware_update.h"
#include "inproc_sim.h"
#include "recorded_feedback.h"
#include "protocol/packet_link.h"
#include "scratch_dir.h"
#include "shown_connection.h"
#include "sim_harness.h"
#include "trackdata/point_grid.h"
#include "transfer/log_clear.h"
#include "transfer/log_download.h"
#include "transfer/track_image.h"

namespace kelvo::test {

struct InProcessStack {
  // args as kelvo-sim takes them.
  explicit InProcessStack(const std::vector<std::string>& args) : sim(args) {}

  // Connects to COM3 in Data Link mode at 460800 bps (or the mode and the
  // rate's index given); then forgets what the connection showed.
  void Connect(OperationMode mode = OperationMode::DataLink, uint8_t baudIndex = 7) {
    connection.Connect({3, baudIndex, mode});
    ASSERT_EQ(connection.connected, 1) << ::testing::PrintToString(form.memo);
    form.memo.clear();
    form.boxes.clear();
  }

  // Opens the sim's port at 460800 bps without the connection procedure;
  // the open port, or nullptr.
  SerialPort* OpenPort() {
    channel.openPort = channel.OpenSerialPort(sim.portName(), "460800,N,8,1", channel.port, kRingSize,
                                              kReadBufferSize);
    return channel.openPort;
  }
  void ClosePort() {
    channel.CloseSerialPort(channel.openPort);
    channel.openPort = nullptr;
  }

  // The device's bytes as the pty's --log-out and --trk-out would write them.
  std::string Log() { return std::string(sim.device().state.log.begin(), sim.device().state.log.end()); }
  std::string TrackMemory() {
    return std::string(sim.device().state.trackMemory.begin(), sim.device().state.trackMemory.end());
  }

  InProcessSim sim;
  RecordedFeedback form;
  std::string logFile;  // the file a log download writes
  CountingPump pump;
  SerialChannel channel{sim.serial, sim.clock, pump, form};
  PacketLink link{channel, form};
  Connection connection{link, form};
  ShownConnection shown{connection};
  PointGrid grid;
  LogDownload download{connection, grid};
  LogClear clear{connection};
  TrackImage image{connection, grid};
  DeviceSettings settings{connection};
  SelfTest selfTest{connection};
  FirmwareUpdater firmware{connection};
};

inline size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace kelvo::test
