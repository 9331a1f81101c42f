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
  parser.process(application);

  kelvo::app::TForm1 window;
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
