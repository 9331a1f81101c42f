// What the core tells a person while it works: memo lines, the receive dump,
// the status text, boxes and Yes/No questions, the cursor, two progress
// gauges, the phase of a long operation and the caption. Nothing here names
// a control: each front end shows these in its own way (the window in its
// widgets, the command line on its streams, tests in memory).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo {

enum class CursorShape { Arrow, Hourglass };

class Feedback;

// A 0-based progress gauge that clamps to its range and shows a percentage.
// The state lives here; the front end only hears of changes that show.
class Gauge {
 public:
  Gauge(Feedback& owner, std::string name) : owner_(owner), name_(std::move(name)) {}

  // "receive" or "firmware".
  const std::string& Name() const { return name_; }
  int MaxValue() const { return max_; }
  int Progress() const { return progress_; }
  int Percent() const;
  // 0 while a transfer counts every received byte on it; 1 when it stands.
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  void SetMaxValue(int max);
  void SetProgress(int progress);
  // One step forward, for the per-byte receive gauge: cheap when nothing shows.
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
  int tag_ = 0;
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
  // What the service console sent ("\r\nT:<typed>\r\nTX:<bytes>\r\n"), in the
  // receive dump among the device's bytes; a front end that keeps the
  // device's bytes apart tells it from them here.
  virtual void ConsoleEcho(std::string_view text) { ReceiveDump(text); }
  virtual void SetStatusText(std::string_view text) = 0;
  // A modal message box; caption empty means the application title.
  virtual void MessageBox(std::string_view text, std::string_view caption = {}) = 0;
  // A modal Yes/No question; true for Yes.
  virtual bool AskYesNo(std::string_view text, std::string_view caption = {}) = 0;
  virtual void SetCursor(CursorShape shape) = 0;
  // A gauge moved far enough to show a different picture.
  virtual void GaugeChanged(const Gauge& gauge) = 0;
  // One line telling what a long operation is doing now, for example
  // "Rebooting the device… 6 of 13 s"; empty when nothing runs. A front end
  // that has no place for it ignores it.
  virtual void SetPhaseText(std::string_view /*text*/) {}
  // The caption of the main window, naming the connected device.
  virtual void SetCaption(std::string_view caption) = 0;

  // The receive gauge of the transfers and the firmware update's gauge.
  Gauge receiveGauge{*this, "receive"};
  Gauge firmwareGauge{*this, "firmware"};
};

}  // namespace kelvo
