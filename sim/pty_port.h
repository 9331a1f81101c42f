// The simulated device's end of the wire: a pseudo-terminal whose slave side
// the PC program opens as its serial port (made reachable by its PtyWire's
// place: a COM link, or a node of a USB tree).
#pragma once

#include <string>

namespace kelvo::sim {

class PtyPort {
 public:
  PtyPort() = default;
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  // Opens a new pty pair; false with errno set on failure.
  bool Create();
  // Closes both sides: the PC side sees a hang-up.
  void Close();
  bool IsOpen() const { return master_ >= 0; }

  int MasterFd() const { return master_; }
  const std::string& SlavePath() const { return slavePath_; }
  // The line rate the PC side last set on its port, in bits per second.
  long Baud() const;

 private:
  int master_ = -1;
  int slaveHold_ = -1;  // keeps the slave side alive between the PC's opens
  std::string slavePath_;
};

}  // namespace kelvo::sim
