/*
 * Paints the window's icons and pictures with QPainter. The pixmaps start from a transparent
 * canvas made by blank, and one cylinder routine serves the connect icon, the database picture and
 * the square image. Many coordinates end in .5, which centres a one-pixel outline on a pixel and
 * keeps it sharp under antialiasing.
 */
#include "window/Artwork.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace artwork {
namespace {

QPixmap blank(int width, int height) {
  QPixmap pixmap(width, height);
  // A new pixmap holds undefined pixels, so it is filled before anything is painted.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

void drawCylinder(QPainter& p, const QRectF& box, const QColor& body) {
  // The straight sides stop half a lid short of the top and the bottom, where the ellipses are
  // widest. A box 43 high has a lid of 8.6.
  const qreal lid = box.height() / 5;
  QLinearGradient shade(box.topLeft(), box.topRight());
  shade.setColorAt(0, body.lighter(150));
  shade.setColorAt(0.5, body);
  shade.setColorAt(1, body.darker(150));
  QPainterPath side;
  side.moveTo(box.left(), box.top() + lid / 2);
  side.lineTo(box.left(), box.bottom() - lid / 2);
  // From 180 degrees, the left end, the arc sweeps through the bottom to the right end.
  side.arcTo(QRectF(box.left(), box.bottom() - lid, box.width(), lid), 180,
             180);
  side.lineTo(box.right(), box.top() + lid / 2);
  side.closeSubpath();
  p.setPen(QPen(body.darker(200), 1));
  p.setBrush(shade);
  p.drawPath(side);
  // Drawn after the side, the lid covers the straight upper edge that closing the path left.
  p.setBrush(body.lighter(170));
  p.drawEllipse(QRectF(box.left(), box.top(), box.width(), lid));
  // Two bands, as on a disk pack.
  p.setBrush(Qt::NoBrush);
  for (int band = 1; band <= 2; ++band) {
    // The bands cut the height below the lid in thirds: for a box 43 high, 34.4 / 3 puts them
    // about 11.5 and 22.9 below the top.
    const qreal y = box.top() + band * (box.height() - lid) / 3;
    // drawArc counts in sixteenths of a degree, where arcTo takes whole degrees.
    p.drawArc(QRectF(box.left(), y, box.width(), lid), 180 * 16, 180 * 16);
  }
}

// The database picture in its 49 x 48 frame.
void drawDatabase(QPainter& p, const QColor& body) {
  p.setRenderHint(QPainter::Antialiasing);
  drawCylinder(p, QRectF(8.5, 2.5, 32, 43), body);
}

}  // namespace

QIcon browseIcon() {
  QPixmap pixmap = blank(16, 16);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(150, 110, 20));
  p.setBrush(QColor(240, 200, 80));
  p.drawRect(QRectF(1.5, 4.5, 12, 9));
  p.drawRect(QRectF(1.5, 2.5, 5, 2));
  p.setBrush(QColor(250, 220, 120));
  QPolygonF flap;
  // The flap shares the back's bottom edge, from 1.5 to 13.5, while its top is shifted 2 to the
  // right, so the folder looks open.
  flap << QPointF(3.5, 7.5) << QPointF(15.5, 7.5) << QPointF(13.5, 13.5)
       << QPointF(1.5, 13.5);
  p.drawPolygon(flap);
  return QIcon(pixmap);
}

QIcon connectIcon() {
  QPixmap pixmap = blank(16, 16);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  drawCylinder(p, QRectF(1.5, 1.5, 9, 13), QColor(60, 110, 200));
  // The plug.
  p.setPen(QPen(QColor(40, 40, 40), 1.5));
  p.drawLine(QPointF(10.5, 9), QPointF(13, 9));
  p.setBrush(QColor(80, 80, 80));
  p.drawRect(QRectF(12.5, 6.5, 3, 5));
  return QIcon(pixmap);
}

QIcon importIcon() {
  QPixmap pixmap = blank(16, 16);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPolygonF arrow;
  arrow << QPointF(5.5, 1.5) << QPointF(10.5, 1.5) << QPointF(10.5, 8)
        << QPointF(14.5, 8) << QPointF(8, 14.5) << QPointF(1.5, 8)
        << QPointF(5.5, 8);
  p.setPen(QColor(20, 100, 30));
  p.setBrush(QColor(60, 170, 70));
  p.drawPolygon(arrow);
  return QIcon(pixmap);
}

QIcon closeIcon() {
  QPixmap pixmap = blank(16, 16);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The round caps reach 1.5 past the end points, to 2 and 14, still inside the icon.
  p.setPen(QPen(QColor(200, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
  p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
  return QIcon(pixmap);
}

QIcon infoIcon() {
  QPixmap pixmap = blank(16, 16);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(20, 60, 140));
  p.setBrush(QColor(50, 110, 210));
  p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  // The dot and the bar are both centred on x = 8, the middle of the disc.
  p.drawEllipse(QRectF(6.8, 3, 2.4, 2.4));
  p.drawRect(QRectF(6.9, 6.5, 2.2, 6.5));
  return QIcon(pixmap);
}

QPixmap databasePicture(const QColor& body) {
  QPixmap pixmap = blank(49, 48);
  QPainter p(&pixmap);
  drawDatabase(p, body);
  return pixmap;
}

QImage databaseImage(const QColor& body, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // Scaled from the 48-high frame, the extra column split on both sides.
  p.scale(size / 48.0, size / 48.0);
  // Applied after the scale, the shift is in frame units: the cylinder's centre, 8.5 + 16 = 24.5,
  // lands on 24, half of the 48 columns.
  p.translate(-0.5, 0);
  drawDatabase(p, body);
  return image;
}

QPixmap downArrowPicture() {
  QPixmap pixmap = blank(8, 100);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 60, 60));
  p.drawRect(QRectF(3, 0, 2, 92));
  QPolygonF head;
  // The head starts at 90, two pixels above the shaft's end, so no gap shows between them.
  head << QPointF(0, 90) << QPointF(8, 90) << QPointF(4, 100);
  p.drawPolygon(head);
  return pixmap;
}

}  // namespace artwork
