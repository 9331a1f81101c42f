#include "app/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace kelvo::app {

void QtDialogs::MessageBox(QWidget* parent, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
  // A file name, a cause or a link in a box can be selected and copied.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box.exec();
}

bool QtDialogs::AskYesNo(QWidget* parent, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
  // No is the default, and Escape answers it too (a Yes/No box has no
  // escape button of its own).
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::OpenFileName(QWidget* parent, const FileDialogRequest& request) {
  QFileDialog dialog(parent);
  dialog.setNameFilter(request.filter);
  dialog.setDefaultSuffix(request.defaultSuffix);
  dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (!request.initialName.isEmpty() && !request.initialName.contains(QLatin1Char('*')))
    dialog.selectFile(request.initialName);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  // As the system writes paths (backslashes on Windows).
  return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen.front());
}

}  // namespace kelvo::app
