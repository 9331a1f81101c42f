// A scripted YMODEM receiver for the sender's tests: it splits what the PC
// writes into blocks, EOTs and raw bytes, checks each block, and answers as
// its script says.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "fake_platform.h"
#include "firmware/ymodem.h"
#include "feedback/feedback.h"

namespace kelvo::test {

struct SeenFrame {
  enum Kind { Block, Eot, Raw } kind = Raw;
  uint8_t start = 0;    // SOH or STX
  uint8_t number = 0;
  bool complementOk = false;
  bool crcOk = false;
  std::vector<uint8_t> data;
  uint8_t raw = 0;      // the byte of a Raw frame
  int progress = -1;    // the firmware bar when the frame was complete
  int64_t at = 0;       // the clock then (us)
};

class ScriptedYmodemReceiver {
 public:
  // Replies to the frame (index counts every frame); empty: stay silent.
  using Script = std::function<std::vector<uint8_t>(const SeenFrame&, size_t index)>;

  ScriptedYmodemReceiver(ScriptedBackend& backend, ManualClock& clock, Feedback& form)
      : backend_(backend), clock_(clock), form_(form) {
    backend_.respond = [this](const std::vector<uint8_t>& bytes) { Take(bytes); };
  }

  // Default: every block and EOT is acknowledged, raw bytes get nothing.
  Script script = [](const SeenFrame& f, size_t) {
    return f.kind == SeenFrame::Raw ? std::vector<uint8_t>{} : std::vector<uint8_t>{ymodem::ACK};
  };
  std::vector<SeenFrame> frames;

  // The data blocks' payload after block 0, as one run (pads included).
  std::vector<uint8_t> DataBytes() const {
    std::vector<uint8_t> all;
    bool headerSeen = false;
    for (const SeenFrame& f : frames) {
      if (f.kind == SeenFrame::Eot) break;
      if (f.kind != SeenFrame::Block) continue;
      if (!headerSeen) {
        headerSeen = f.number == 0;
        continue;
      }
      if (f.number == 0 && f.start == ymodem::SOH && all.empty()) continue;  // a resent header
      all.insert(all.end(), f.data.begin(), f.data.end());
    }
    return all;
  }

  // Feeds bytes the PC wrote (the constructor hooks the backend to this).
  void Take(const std::vector<uint8_t>& bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    while (!pending_.empty()) {
      SeenFrame f;
      const uint8_t first = pending_[0];
      size_t used = 1;
      if (first == ymodem::SOH || first == ymodem::STX) {
        const size_t length = first == ymodem::STX ? 1024 : 128;
        if (pending_.size() < length + 5) return;  // wait for the CRC bytes
        f.kind = SeenFrame::Block;
        f.start = first;
        f.number = pending_[1];
        f.complementOk = static_cast<uint8_t>(~pending_[1]) == pending_[2];
        f.data.assign(pending_.begin() + 3, pending_.begin() + 3 + static_cast<long>(length));
        const uint16_t crc = static_cast<uint16_t>(pending_[3 + length] << 8 | pending_[4 + length]);
        f.crcOk = crc == Crc16Xmodem(f.data.data(), f.data.size());
        used = length + 5;
      } else if (first == ymodem::EOT) {
        f.kind = SeenFrame::Eot;
      } else {
        f.raw = first;
      }
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(used));
      f.progress = form_.firmwareBar.Progress();
      f.at = clock_.now;
      frames.push_back(f);
      std::vector<uint8_t> reply = script(frames.back(), frames.size() - 1);
      if (!reply.empty()) backend_.Queue(std::move(reply));
    }
  }

 private:
  ScriptedBackend& backend_;
  ManualClock& clock_;
  Feedback& form_;
  std::vector<uint8_t> pending_;
};

}  // namespace kelvo::test
