// kelvo-updater: the service window for the Kelvo GPS logger.
#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>


#include "app/app_identity.h"
#include "app/main_window.h"
#include "ui_main_window.h"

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

constexpr const char* kNoDisplay = "kelvo-updater: no display: set DISPLAY or use kelvo\n";

// The window system the GUI application will ask for: -platform NAME, else
// QT_QPA_PLATFORM (its first name when it lists several), else the default.
std::string PlatformName(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-platform" || a == "--platform") return argv[i + 1];
  }
  const char* env = std::getenv("QT_QPA_PLATFORM");
  std::string name = env != nullptr ? env : "";
  const size_t end = name.find_first_of(";:");
  return end == std::string::npos ? name : name.substr(0, end);
}

// False when the window system needs a display that is not named: X11
// without DISPLAY, Wayland without WAYLAND_DISPLAY, the default without
// either. Other platforms (offscreen, vnc, eglfs...) need none.
bool DisplayNamed(const std::string& platform) {
#if defined(__unix__) && !defined(__APPLE__)
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  if (platform.empty()) return set("DISPLAY") || set("WAYLAND_DISPLAY");
  if (platform == "xcb") return set("DISPLAY");
  if (platform.rfind("wayland", 0) == 0) return set("WAYLAND_DISPLAY");
#endif
  (void)platform;
  return true;
}

// Installed while the GUI application starts: a display that is named but
// cannot be reached makes the platform plugin warn and then give up with a
// fatal message and an abort. The warning is left out and the fatal message
// becomes our line and exit status 1; other messages pass as Qt prints them.
void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fputs(kNoDisplay, stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (context.category != nullptr && std::string_view(context.category).rfind("qt.qpa", 0) == 0) return;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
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

  if (!DisplayNamed(PlatformName(argc, argv))) {
    std::fputs(kNoDisplay, stderr);
    return 1;
  }
  qInstallMessageHandler(StartupMessageHandler);
  QApplication application(argc, argv);
  qInstallMessageHandler(nullptr);  // Qt's own again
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
    window.ui().ComboBox_COM->setEditText(QString::asprintf("COM%3d", number));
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
