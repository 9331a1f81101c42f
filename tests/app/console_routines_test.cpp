// The form's small key routines: Enter on a PIN edit moves to the next control,
// and the port selector takes keys as a list, never as typed text.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "app/console_routines.h"
#include "app_fixture.h"
#include "keyboard_fixture.h"

namespace kelvo::app::test {
namespace {

// The unbound PIN key rule: Enter moves on to the next tab stop; and the
// list-only rule of the port selector.
TEST_F(KeyboardTest, PinEnterMovesToTheNextControl) {
  Ui::TForm1& u = window->ui();
  QWidget* edit = u.Edit_fw_file;
  edit->setFocus();
  EXPECT_EQ(PinEditKey(*edit, 13), 13);
  EXPECT_EQ(QApplication::focusWidget(), u.Button_fw_file);
  EXPECT_EQ(PinEditKey(*edit, 'a'), 'a');
  EXPECT_EQ(QApplication::focusWidget(), u.Button_fw_file);
  EXPECT_EQ(ListOnlyComboKey(*u.ComboBox_COM, 13), 13);
  EXPECT_EQ(ListOnlyComboKey(*u.ComboBox_COM, '7'), 8);
}

using PortListTest = WindowTest;

TEST_F(PortListTest, TypingDoesNotEnterText) {
  AddPort(3);
  auto w = MakeWindow();
  QComboBox& c = *w->ui().ComboBox_COM;
  c.lineEdit()->setCursorPosition(c.currentText().size());
  QTest::keyClicks(c.lineEdit(), "x");
  EXPECT_EQ(c.currentText().toStdString(), "COM  ");  // the x removed the 3
}

}  // namespace
}  // namespace kelvo::app::test
