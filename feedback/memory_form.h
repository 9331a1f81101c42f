// A Form kept in memory: control state in maps, every memo line, box and
// question recorded. The command line builds on it; tests inspect it.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "feedback/form.h"

namespace kelvo {

class MemoryForm : public Form {
 public:
  struct Control {
    std::string text;
    int itemIndex = -1;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    uint32_t color = colors::Window;
    int tag = 0;
    std::vector<std::string> children;
  };

  void MemoLine(std::string_view line) override;
  void PortMemoLine(std::string_view line) override;
  void ReceiveDump(std::string_view text) override;
  void SetStatusText(std::string_view text) override;
  void MessageBox(std::string_view text, std::string_view caption = {}) override;
  bool AskYesNo(std::string_view text, std::string_view caption = {}) override;
  void SetCursor(CursorShape shape) override;

  std::string Text(std::string_view control) const override;
  void SetText(std::string_view control, std::string_view text) override;
  int ItemIndex(std::string_view control) const override;
  void SetItemIndex(std::string_view control, int index) override;
  bool Checked(std::string_view control) const override;
  void SetChecked(std::string_view control, bool checked) override;
  bool Enabled(std::string_view control) const override;
  void SetEnabled(std::string_view control, bool enabled) override;
  void SetVisible(std::string_view control, bool visible) override;
  void SetColor(std::string_view control, uint32_t color) override;
  int Tag(std::string_view control) const override;
  std::vector<std::string> Children(std::string_view control) const override;
  void SetCaption(std::string_view caption) override;
  void GaugeChanged(const Gauge& gauge) override;

  // Declares a control with its parent, so that Children() finds it.
  Control& AddControl(const std::string& name, const std::string& parent = {}, int tag = 0);
  Control& control(std::string_view name);
  const Control* Find(std::string_view name) const;

  // Answers for the next questions, in order; when none is queued the
  // default answer applies.
  std::deque<bool> answers;
  bool defaultAnswer = false;

  std::vector<std::string> memo;          // Memo_MP lines
  std::vector<std::string> portMemo;      // Memo1 lines
  std::string memoBin;                    // MemoBin text
  std::vector<std::string> statusTexts;   // every StatusBar1 text set
  std::vector<std::string> boxes;         // every message box text
  std::vector<std::string> questions;     // every question asked
  std::string caption;
  CursorShape cursor = CursorShape::Arrow;
  int hourglassCount = 0;

  std::string StatusText() const { return statusTexts.empty() ? std::string() : statusTexts.back(); }

 private:
  std::map<std::string, Control, std::less<>> controls_;
};

}  // namespace kelvo
