// A form for a front end without widgets: the controls that some core
// operations still read and set live in memory, and everything the core tells
// a person is passed on, call for call, to the front end's own feedback.
#pragma once

#include "feedback/memory_form.h"

namespace kelvo {

class RelayForm : public MemoryForm {
 public:
  explicit RelayForm(Feedback& to) : to_(to) {}

  void MemoLine(std::string_view line) override { to_.MemoLine(line); }
  void PortMemoLine(std::string_view line) override { to_.PortMemoLine(line); }
  void ReceiveDump(std::string_view text) override { to_.ReceiveDump(text); }
  void SetStatusText(std::string_view text) override { to_.SetStatusText(text); }
  void MessageBox(std::string_view text, std::string_view caption = {}) override {
    to_.MessageBox(text, caption);
  }
  bool AskYesNo(std::string_view text, std::string_view caption = {}) override {
    return to_.AskYesNo(text, caption);
  }
  void SetCursor(CursorShape shape) override { to_.SetCursor(shape); }
  // The gauges are this form's: the front end tells them apart by name.
  void GaugeChanged(const Gauge& gauge) override { to_.GaugeChanged(gauge); }
  void SetPhaseText(std::string_view text) override { to_.SetPhaseText(text); }
  void SetCaption(std::string_view caption) override { to_.SetCaption(caption); }

 private:
  Feedback& to_;
};

}  // namespace kelvo
