// What an operation of the core tells a person while it runs: log lines
// (the message memo, the port memo), the receive dump, two named progress
// bars, the phase of a long operation, a notice (a box the operation shows
// before it goes on), and a question it waits for. How an operation ended,
// and the boxes that say so, come back in its result (operation_result.h);
// the cursor, the caption and status texts are the front end's. Nothing
// here names a control: each front end shows these in its own way (the
// window in its widgets, the command line on its streams, tests in memory).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo {

class Feedback;

// A 0-based progress bar that clamps to its range and shows a percentage:
// "receive" for the transfers, "firmware" for the update. The state lives
// here; the front end hears of the changes that show (BarMoved).
class ProgressBar {
 public:
  ProgressBar(Feedback& owner, std::string name) : owner_(owner), name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  int MaxValue() const { return max_; }
  int Progress() const { return progress_; }
  int Percent() const;
  // While counting, every payload byte the link takes in moves the bar one
  // step (a transfer counts its reply bytes); otherwise it stands. It counts
  // from the start, until the first connection ends it.
  bool Counting() const { return counting_; }
  void SetCounting(bool counting) { counting_ = counting; }

  void SetMaxValue(int max);
  void SetProgress(int progress);
  // One step forward, for the per-byte receive bar: cheap when nothing shows.
  void Step() {
    if (progress_ < max_) {
      ++progress_;
      Changed(false);
    }
  }

 private:
  void Changed(bool always);

  Feedback& owner_;
  std::string name_;
  int max_ = 100;
  int progress_ = 0;
  bool counting_ = true;
  int shownPercent_ = -1;
};

class Feedback {
 public:
  Feedback() = default;
  Feedback(const Feedback&) = delete;
  Feedback& operator=(const Feedback&) = delete;
  virtual ~Feedback() = default;

  // One line for the message memo (a text with embedded "\r" or "\n" stays
  // as it is).
  virtual void MemoLine(std::string_view line) = 0;
  // One line for the port memo (the transfer summaries).
  virtual void PortMemoLine(std::string_view line) = 0;
  // Received text for the receive dump, inserted where the last ended.
  virtual void ReceiveDump(std::string_view text) = 0;
  // A bar moved far enough to show a different picture.
  virtual void BarMoved(const ProgressBar& bar) = 0;
  // One line telling what a long operation is doing now, for example
  // "Rebooting the device… 6 of 13 s"; empty when nothing runs. A front end
  // that has no place for it ignores it.
  virtual void SetPhaseText(std::string_view /*text*/) {}
  // A box the operation shows and then goes on (the front end shows it in
  // the order of the lines around it); caption empty means the program's
  // title.
  virtual void Notice(std::string_view text, std::string_view caption = {}) = 0;
  // A question the operation waits for; true for Yes.
  virtual bool Ask(std::string_view text, std::string_view caption = {}) = 0;
  // What the service console sent ("\r\nT:<typed>\r\nTX:<bytes>\r\n"), in the
  // receive dump among the device's bytes; a front end that keeps the
  // device's bytes apart tells it from them here.
  virtual void ConsoleEcho(std::string_view text) { ReceiveDump(text); }

  // The transfers' bar and the firmware update's.
  ProgressBar receiveBar{*this, "receive"};
  ProgressBar firmwareBar{*this, "firmware"};
};

}  // namespace kelvo
