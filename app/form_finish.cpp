#include "app/form_finish.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTableView>

#include "device/baud_rates.h"
#include "ui_main_window.h"

namespace kelvo::app {
namespace {

// Windows' light 3-D colour and button face.
const QColor kLight3D(0xE3, 0xE3, 0xE3);
const QColor kButtonFace(0xF0, 0xF0, 0xF0);

void SetWindowColor(QWidget* w, const QColor& color) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, color);
  w->setPalette(pal);
}

}  // namespace

QStringList BaudRateItems() {
  QStringList items;
  for (uint32_t rate : BaudRateTable) items << QStringLiteral("%1 bps").arg(rate);
  return items;
}

void FinishForm(Ui::TForm1& ui) {
  SetWindowColor(ui.Panel1, kButtonFace);
  SetWindowColor(ui.Panel_fwu, kLight3D);
  // The form's edits that start with one blank (a .ui file cannot hold a
  // text of blanks alone).
  for (QLineEdit* edit : std::initializer_list<QLineEdit*>{ui.Edit_fw_file, ui.Edit_Filename, ui.Edit_Hex_cmd})
    edit->setText(QStringLiteral(" "));
  // An edit shows the start of its text.
  for (QLineEdit* edit : ui.Panel1->findChildren<QLineEdit*>()) edit->setCursorPosition(0);

  ui.ComboBox_COM->setEditText(QStringLiteral("COM1"));
  ui.ComboBox_COM->lineEdit()->setPlaceholderText(QStringLiteral("Port"));
  ui.Label_port->setBuddy(ui.ComboBox_COM);
  // Alt+C stays with the Connect button whatever its caption.
  ui.BitBtn_connect->setProperty(kAccelerator, QKeySequence(Qt::ALT | Qt::Key_C));

  QPalette green = ui.MaskEdit_sno->palette();
  green.setColor(QPalette::Text, QColor(0, 128, 0));
  green.setColor(QPalette::Disabled, QPalette::Text, QColor(0, 128, 0));
  ui.MaskEdit_sno->setPalette(green);
  // At most the device's 15 characters as it is typed. Every character
  // typed stays: one the device cannot keep (a letter beyond ASCII) is
  // refused with a box by the Update button, never dropped without a word.
  // (A text set by the program is kept whole, so that the button's check
  // still sees it.)
  ui.Edit_username->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("(?s).{0,15}")),
                                                                 ui.Edit_username));

  QTableView* grid = ui.StringGrid1;
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->setDefaultSectionSize(20);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Column 0 of the grid holds the row numbers.
  grid->verticalHeader()->hide();
  // Tab moves on to the next control instead of to the next cell.
  grid->setTabKeyNavigation(false);

  ui.MemoBin->setFont(QFont(QStringLiteral("Monospace")));
  ui.MemoBin->document()->setUndoRedoEnabled(false);
  // The receive dump keeps its last lines only: a full log download dumps
  // half a million of them.
  ui.MemoBin->setMaximumBlockCount(kMemoBinMaxLines);
  ui.Memo_MP->document()->setUndoRedoEnabled(false);
}

}  // namespace kelvo::app
