// The service console's window routines and the small service routines of
// the form. Two are bound to no control: they are the form's own routines,
// kept callable as the form has them (a service build binds them).
#pragma once

#include <QObject>

#include <cstdint>

#include "protocol/serial_channel.h"

class QComboBox;
class QKeyEvent;
class QWidget;
namespace Ui {
class TForm1;
}

namespace kelvo::app {

class WindowFeedback;

class ConsoleRoutines {
 public:
  ConsoleRoutines(Ui::TForm1& ui, WindowFeedback& feedback, SerialChannel& channel)
      : ui_(ui), feedback_(feedback), channel_(channel) {}

  // Double click on MemoBin: clears it.
  void MemoBinDblClick();
  // Bound to nothing: clears Memo1.
  void Memo1DblClick();
  // Button1: gives each check box of GroupBoxTestItems the next colour of a
  // running sequence (95 further per control of the group).
  void Button1Click();
  // Bound to nothing: toggles the receive dump; while it is muted Memo1 and
  // MemoBin are grey.
  void Button_Debug_Dump_UARTClick();

  // Colour value of Button1, 0x00BBGGRR; green at start.
  uint32_t buttonColor = 0x008000;

 private:
  Ui::TForm1& ui_;
  WindowFeedback& feedback_;
  SerialChannel& channel_;
};

// The key rule of the list-only combo boxes (ComboBox_COM; the form's
// ComboBox_Log_Mode, ComboBox_Sleep_Time and ComboBox_Default_modem_mode,
// which this window does not show, had the same): Enter passes, Space opens
// the list and passes, every other character becomes a backspace. Returns
// the character to pass on.
int ListOnlyComboKey(QComboBox& combo, int key);

// Installs the rule on a combo box (its line edit included).
void InstallListOnlyKeys(QComboBox& combo);

// The form's PIN edit rule (MaskEdit_PINKeyPress; the edit is not shown):
// Enter moves the focus to the next control in tab order; other keys pass.
// Returns the key to pass on.
int PinEditKey(QWidget& sender, int key);

}  // namespace kelvo::app
