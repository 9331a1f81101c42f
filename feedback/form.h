// The controls of the main window by their form names (ComboBox_COM,
// MaskEdit_sno, ...), over the feedback every front end gives. Only the
// operations that still read or set controls use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "feedback/feedback.h"

namespace kelvo {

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

class Form : public Feedback {
 public:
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
};

}  // namespace kelvo
