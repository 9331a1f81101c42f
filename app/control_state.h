// How the window sets the few control states the form's rules are written
// in: colours as the form stores them (0x00BBGGRR), enabled states that a
// hold can keep disabled for a while, and texts for memos and boxes.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::app {

// Colours as the form stores them: 0x00BBGGRR (red in the lowest byte).
namespace colors {
inline constexpr uint32_t Black = 0x000000;
inline constexpr uint32_t White = 0xFFFFFF;
inline constexpr uint32_t Gray = 0x808080;
inline constexpr uint32_t Green = 0x008000;
inline constexpr uint32_t Red = 0x0000FF;
inline constexpr uint32_t Lime = 0x00FF00;
inline constexpr uint32_t Yellow = 0x00FFFF;
inline constexpr uint32_t Window = 0xFF000005;      // the system's window colour
inline constexpr uint32_t ButtonFace = 0xFF00000F;  // the system's button-face colour
inline constexpr uint32_t GrayText = 0x6D6D6D;
}  // namespace colors

// A system colour (high byte set) gives an invalid QColor: the widget's own palette.
QColor ToQColor(uint32_t color);

// UTF-8 to and from Qt's text.
QString Q(std::string_view text);
std::string S(const QString& text);
// A text for a memo or a box: CR LF and lone CR become line breaks.
QString DisplayText(std::string_view text);

// The colour the form gives a control: an edit's or a memo's base, another
// control's face (with light captions on a dark colour), the window's
// background for the window itself.
void SetColor(QWidget& control, uint32_t color);
// The colour last given (colors::Window when none).
uint32_t ColorOf(const QWidget& control);

// The form's enabled state of a control. While a hold is on it, the control
// shows disabled whatever the form says; what the form says meanwhile is
// kept and applied when the last hold ends. A page of a tab widget has its
// tab drawn again.
void SetEnabled(QWidget& control, bool enabled);
bool EnabledOf(const QWidget& control);
// Holds may nest: the control is given back when every hold has ended.
void Hold(QWidget& control);
void Release(QWidget& control);

// A page of a tab widget shown or hidden (its tab), or a control shown or hidden.
void SetVisible(QWidget& control, bool visible);
bool VisibleOf(const QWidget& control);

}  // namespace kelvo::app
