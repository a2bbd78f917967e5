// The program's entry: the application's title, Qt's French texts, the main
// window, the event loop. No database is opened and no setting is read.
#include <QApplication>

#include "F_Main.h"
#include "QtReporting.h"

int main(int argc, char* argv[]) {
  // The application's title. Not the display name: on X11 Qt would append
  // that to the window's caption.
  QApplication::setApplicationName(
      QStringLiteral("Importation dossier de généalogie Lignora"));
  QApplication app(argc, argv);
  installFrenchTranslations();
  TFMain FMain;
  FMain.show();
  return app.exec();
}
