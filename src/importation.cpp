// The program's entry: --help and --version, else the application's title,
// Qt's French texts, the main window, the event loop. No database is opened
// here; the window reads its one setting file (its size and place, the
// paths used before).
#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "database/CallWatch.h"
#include "window/F_Main.h"
#include "window/QtReporting.h"
#include "window/TerminationSignals.h"

int main(int argc, char* argv[]) {
  // Before any thread starts: the window reads these signals itself.
  terminationsignals::block();
  // The application's title. Not the display name: on X11 Qt would append
  // that to the window's caption.
  QApplication::setApplicationName(
      QStringLiteral("Importation dossier de généalogie Lignora"));
  QApplication::setApplicationVersion(QStringLiteral(IMPORTATION_VERSION));
  // Lets Wayland compositors match the window with its menu entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("importation"));

  // --help and --version are answered before QApplication, which would need
  // a display. Every other argument is left to QApplication (Qt's own
  // -platform, -style…), so unknown ones are no error here; single-dash
  // words are read whole, so that -reverse is not taken for -v.
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Importe un dossier généalogique d'une base Firebird d'origine dans un "
      "dossier d'une base de destination, et entretient les dossiers de la "
      "destination."));
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Afficher cette aide."));
  const QCommandLineOption version(
      {QStringLiteral("v"), QStringLiteral("version")},
      QStringLiteral("Afficher les informations de version."));
  parser.addOptions({help, version});
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  parser.parse(arguments);
  if (parser.isSet(help) || parser.isSet(version)) {
    // For the usage line and Qt's French headings of the help.
    QCoreApplication console(argc, argv);
    installFrenchTranslations();
    if (parser.isSet(help)) parser.showHelp();  // both exit with 0
    parser.showVersion();
  }

  QApplication app(argc, argv);
  installFrenchTranslations();
  TFMain FMain;
  FMain.show();
  const int code = app.exec();
  // The window has let its connections go; an attempt to reach a server the
  // user gave up must not hold the end of the program.
  if (database::attemptsLeftWaiting()) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
