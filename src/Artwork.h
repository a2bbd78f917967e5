#pragma once

#include <QIcon>
#include <QPixmap>

// The window's pictures, drawn at start so that no image file ships with the
// program.
namespace artwork {

QIcon browseIcon();   // an open folder, for the file-name edits
QIcon connectIcon();  // a database with a plug
QIcon importIcon();   // a green arrow
QIcon closeIcon();    // a red cross
QIcon infoIcon();     // an "i" in a blue disc

// A database cylinder, 49 x 48, beside each grid.
QPixmap databasePicture(const QColor& body);
// A narrow downward arrow, 8 x 100, from the origin half to the destination.
QPixmap downArrowPicture();

}  // namespace artwork
