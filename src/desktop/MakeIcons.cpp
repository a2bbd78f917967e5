// Draws the program's icon, the window's database picture, as the PNG files
// of a hicolor icon theme: importation-icons OUTPUT_DIR SIZE... writes
// OUTPUT_DIR/SIZExSIZE/apps/importation.png for each size. Paints into
// images only, so it runs at build time without a display.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "window/Artwork.h"

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR SIZE...\n", argv[0]);
    return EXIT_FAILURE;
  }
  const QString outputDir = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    bool isNumber = false;
    const int size = QString::fromLocal8Bit(argv[i]).toInt(&isNumber);
    if (!isNumber || size <= 0) {
      std::fprintf(stderr, "invalid size: %s\n", argv[i]);
      return EXIT_FAILURE;
    }
    const QString appsDir =
        QStringLiteral("%1/%2x%2/apps").arg(outputDir).arg(size);
    // The destination's colour, the one the window's connect button shows.
    const QImage icon = artwork::databaseImage(QColor(60, 110, 200), size);
    if (!QDir().mkpath(appsDir) ||
        !icon.save(appsDir + QStringLiteral("/importation.png"), "PNG")) {
      std::fprintf(stderr, "cannot write the %dx%d icon in %s\n", size, size,
                   qPrintable(appsDir));
      return EXIT_FAILURE;
    }
  }
  return EXIT_SUCCESS;
}
