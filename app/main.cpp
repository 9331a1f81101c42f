// kelvo-updater: the service window for the Kelvo GPS logger.
#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <string_view>

#include "app/app_identity.h"
#include "app/main_window.h"

namespace {

// The options; --help and --version are answered before any display is
// opened, so they work on a console without one.
struct Options {
  QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                QStringLiteral("Save a picture of the window as it starts to <file> and quit."),
                                QStringLiteral("file")};
  QCommandLineOption port{QStringLiteral("port"),
                          QStringLiteral("Select this port (COM<n> or <n>) instead of the remembered one."),
                          QStringLiteral("port")};
  QCommandLineOption serviceView{QStringLiteral("service-view"),
                                 QStringLiteral("Start in the service view: the whole tool set in a resizable "
                                                "window (Ctrl+T toggles it).")};

  void AddTo(QCommandLineParser& parser) const {
    parser.setApplicationDescription(QStringLiteral("Service window for the Kelvo GPS logger."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(screenshot);
    parser.addOption(port);
    parser.addOption(serviceView);
  }
};

bool AsksHelpOrVersion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--") return false;
    // --help-all lists the window's Qt options too: it needs the GUI application.
    if (a == "-h" || a == "--help" || a == "-?" || a == "-v" || a == "--version") return true;
  }
  return false;
}

void SetNames() {
  // The title of boxes and the task bar.
  QCoreApplication::setApplicationName(QString::fromLatin1(kelvo::app::kApplicationTitle));
  // The build's version, then the program's own.
  QCoreApplication::setApplicationVersion(QStringLiteral(KELVO_PROJECT_VERSION " ") +
                                          QString::fromLatin1(kelvo::app::kVersionText));
}

}  // namespace

int main(int argc, char** argv) {
  const Options options;
  if (AsksHelpOrVersion(argc, argv)) {
    QCoreApplication console(argc, argv);
    SetNames();
    QCommandLineParser parser;
    options.AddTo(parser);
    parser.process(console);  // prints and exits
    return 0;
  }

  QApplication application(argc, argv);
  SetNames();
  QCommandLineParser parser;
  options.AddTo(parser);
  parser.process(application);

  kelvo::app::TForm1 window;
  if (parser.isSet(options.port)) {
    QString text = parser.value(options.port);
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
  if (parser.isSet(options.serviceView)) window.SetServiceView(true);
  if (parser.isSet(options.screenshot)) {
    // Let the window lay itself out and paint once.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QString file = parser.value(options.screenshot);
    if (!window.grab().save(file)) {
      std::fprintf(stderr, "kelvo-updater: cannot write %s\n", qPrintable(file));
      return 1;
    }
    return 0;
  }
  return QApplication::exec();
}
