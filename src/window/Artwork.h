#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

// The window's pictures, drawn at start so that the window needs no image
// file; the program's icon is drawn from the database picture at build time.
namespace artwork {

QIcon browseIcon();   // an open folder, for the file-name edits
QIcon connectIcon();  // a database with a plug
QIcon importIcon();   // a green arrow
QIcon closeIcon();    // a red cross
QIcon infoIcon();     // an "i" in a blue disc

// A database cylinder, 49 x 48, beside each grid.
QPixmap databasePicture(const QColor& body);
// The same picture, square at `size` pixels: drawn without a display, for
// the program's icon at build time.
QImage databaseImage(const QColor& body, int size);
// A narrow downward arrow, 8 x 100, from the origin half to the destination.
QPixmap downArrowPicture();

}  // namespace artwork
