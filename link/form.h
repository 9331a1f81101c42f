// The thin window interface. The core never sees widgets: it talks to the main
// window through these few operations, with controls named as on the form
// (Memo_MP, StatusBar1, ComboBox_COM, CGauge_uart, ...). The Qt window, the
// command line and the tests each provide their own Form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

enum class CursorShape { Arrow, Hourglass };

// Colours as the form stores them: 0x00BBGGRR (red in the lowest byte).
namespace colors {
inline constexpr uint32_t Black = 0x000000;
inline constexpr uint32_t White = 0xFFFFFF;
inline constexpr uint32_t Gray = 0x808080;
inline constexpr uint32_t Green = 0x008000;
inline constexpr uint32_t Red = 0x0000FF;
inline constexpr uint32_t Lime = 0x00FF00;
inline constexpr uint32_t Yellow = 0x00FFFF;
inline constexpr uint32_t Window = 0xFF000005;  // the system's window colour
}  // namespace colors

class Form;

// A 0-based progress gauge that clamps to its range and shows a percentage.
// The state lives here; the window only hears of changes that show.
class Gauge {
 public:
  Gauge(Form& owner, std::string name) : owner_(owner), name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  int MaxValue() const { return max_; }
  int Progress() const { return progress_; }
  int Percent() const;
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

  Form& owner_;
  std::string name_;
  int max_ = 100;
  int progress_ = 0;
  int tag_ = 0;
  int shownPercent_ = -1;
};

class Form {
 public:
  Form() = default;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;
  virtual ~Form() = default;

  // Memo_MP: append one line (a text with embedded "\r" or "\n" stays as it is).
  virtual void MemoLine(std::string_view line) = 0;
  // A line for another memo (Memo1).
  virtual void AppendLine(std::string_view memo, std::string_view line) = 0;
  // MemoBin: insert text at its caret (the receive dump and console echo).
  virtual void MemoBinInsert(std::string_view text) = 0;
  // StatusBar1's simple text.
  virtual void SetStatusText(std::string_view text) = 0;
  // A modal message box; caption empty means the application title.
  virtual void MessageBox(std::string_view text, std::string_view caption = {}) = 0;
  // A modal Yes/No question; true for Yes.
  virtual bool AskYesNo(std::string_view text, std::string_view caption = {}) = 0;
  virtual void SetCursor(CursorShape shape) = 0;

  // Controls by form name. Unknown names read as empty/0/false.
  virtual std::string Text(std::string_view control) const = 0;
  virtual void SetText(std::string_view control, std::string_view text) = 0;
  virtual int ItemIndex(std::string_view control) const = 0;
  virtual void SetItemIndex(std::string_view control, int index) = 0;
  virtual bool Checked(std::string_view control) const = 0;
  virtual void SetChecked(std::string_view control, bool checked) = 0;
  virtual bool Enabled(std::string_view control) const = 0;
  virtual void SetEnabled(std::string_view control, bool enabled) = 0;
  virtual void SetVisible(std::string_view control, bool visible) = 0;
  virtual void SetColor(std::string_view control, uint32_t color) = 0;
  virtual int Tag(std::string_view control) const = 0;
  // Direct children of a container control, in form order.
  virtual std::vector<std::string> Children(std::string_view control) const = 0;
  // The window's caption (TForm1's).
  virtual void SetCaption(std::string_view caption) = 0;

  // A gauge moved far enough to show a different picture.
  virtual void GaugeChanged(const Gauge& gauge) = 0;
  // One line telling what a long operation is doing now, for example
  // "Rebooting the device… 6 of 13 s"; empty when nothing runs. A front end
  // that has no place for it ignores it.
  virtual void SetPhaseText(std::string_view /*text*/) {}

  Gauge CGauge_uart{*this, "CGauge_uart"};
  Gauge CGauge_fwu{*this, "CGauge_fwu"};
};

}  // namespace kelvo
