// The main window's controls, named as on the form (objectName), with their
// captions, hints, initial states, tags, items and geometry.
#pragma once

#include <QStringList>
#include <QWidget>

namespace kelvo::app {

// Lines MemoBin keeps (about 1 MB of received bytes as hex).
inline constexpr int kMemoBinMaxLines = 65536;

// The item texts of the two baud-rate selectors, in table order.
QStringList BaudRateItems();

// Creates every control of the form inside `form` (the window, 501 x 445
// client area). Events are bound by the window afterwards.
void BuildControlTree(QWidget& form);

}  // namespace kelvo::app
