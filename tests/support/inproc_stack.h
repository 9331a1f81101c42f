// The core over the in-process simulator: the link stack, the connection and
// the operations that tests drive, with the form set up as the window starts
// (COM3 at 460800 bps, Data Link mode). For suites that link kelvo_insim and
// the core libraries.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/connection.h"
#include "device/page_tree.h"
#include "firmware/firmware_update.h"
#include "inproc_sim.h"
#include "link/memory_form.h"
#include "link/packet_link.h"
#include "trackdata/point_grid.h"
#include "transfer/log_download.h"

namespace kelvo::test {

struct InProcessStack {
  // args as kelvo-sim takes them.
  explicit InProcessStack(const std::vector<std::string>& args) : sim(args) {
    DeclarePageTree(form);
    form.SetText("ComboBox_COM", "COM  3");
    form.SetItemIndex("ComboBox_COM_Baud", 7);
    form.SetItemIndex("RadioGroup_Op", 0);
    form.SetText("BitBtn_connect", "&Connect ");
  }

  // Connects in Data Link mode; then forgets what the connection showed.
  void Connect() {
    connection.BitBtn_connectClick();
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

  InProcessSim sim;
  MemoryForm form;
  CountingPump pump;
  SerialChannel channel{sim.serial, sim.clock, pump, form};
  PacketLink link{channel, form};
  Connection connection{link, form};
  OperationGuard operations;
  PointGrid grid;
  LogDownload download{connection, grid, operations};
  FirmwareUpdater firmware{connection, operations};
};

}  // namespace kelvo::test
