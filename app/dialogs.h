// The window's modal dialogs behind one interface, so that tests can answer
// them without a user.
#pragma once

#include <QString>
#include <QWidget>

namespace kelvo::app {

struct FileDialogRequest {
  QString filter;           // e.g. "*.sbp" or "Binary files (*.bin)"
  QString initialName;      // e.g. "*.sbp"
  QString defaultSuffix;    // added to a name typed without one; may be empty
  bool fileMustExist = false;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void MessageBox(QWidget* parent, const QString& text, const QString& caption) = 0;
  virtual bool AskYesNo(QWidget* parent, const QString& text, const QString& caption) = 0;
  // The chosen file's full name, or an empty text when the user cancelled.
  virtual QString OpenFileName(QWidget* parent, const FileDialogRequest& request) = 0;
};

// The real ones: QMessageBox and QFileDialog.
class QtDialogs : public Dialogs {
 public:
  void MessageBox(QWidget* parent, const QString& text, const QString& caption) override;
  bool AskYesNo(QWidget* parent, const QString& text, const QString& caption) override;
  QString OpenFileName(QWidget* parent, const FileDialogRequest& request) override;
};

}  // namespace kelvo::app
