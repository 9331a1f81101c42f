// kelvo-updater: the service window for the Kelvo GPS logger.
#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

#include "app/app_identity.h"
#include "app/main_window.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kelvo::app::kApplicationTitle));
  QApplication::setApplicationVersion(QString::fromLatin1(kelvo::app::kVersionText));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Service window for the Kelvo GPS logger."));
  parser.addHelpOption();
  parser.addVersionOption();
  QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                QStringLiteral("Save a picture of the window as it starts to <file> and quit."),
                                QStringLiteral("file"));
  parser.addOption(screenshot);
  QCommandLineOption port(QStringLiteral("port"),
                          QStringLiteral("Select this port (COM<n> or <n>) instead of the remembered one."),
                          QStringLiteral("port"));
  parser.addOption(port);
  parser.process(application);

  kelvo::app::TForm1 window;
  if (parser.isSet(port)) {
    QString text = parser.value(port);
    if (text.startsWith(QStringLiteral("COM"))) text = text.mid(3);
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (!ok || number < 1 || number > 255) {
      std::fprintf(stderr, "kelvo-updater: --port takes COM<n> or <n> with n from 1 to 255\n");
      return 2;
    }
    window.form().SetText("ComboBox_COM", QString::asprintf("COM%3d", number).toStdString());
  }
  window.show();
  if (parser.isSet(screenshot)) {
    // Let the window lay itself out and paint once.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QString file = parser.value(screenshot);
    if (!window.grab().save(file)) {
      std::fprintf(stderr, "kelvo-updater: cannot write %s\n", qPrintable(file));
      return 1;
    }
    return 0;
  }
  return QApplication::exec();
}
