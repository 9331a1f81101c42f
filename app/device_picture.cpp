/*
 * Paints two pictures with QPainter calls alone, so no image files are needed. The device is built
 * up from back to front: later shapes cover earlier ones, so the order of the steps matters. Pen
 * and brush carry over from one shape to the next until they are set again. Nothing is kept
 * between paints, and a double click on the device leaves as a signal.
 */
#include "app/device_picture.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace kelvo::app {

DevicePicture::DevicePicture(QWidget* parent) : QWidget(parent) {}

void DevicePicture::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  emit doubleClicked();
}

void DevicePicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);

  // Everything is drawn on a 100 x 130 design grid, centred and scaled.
  const double scale = std::min(width() / 100.0, height() / 130.0);
  // The shift comes before scale() because it is in widget pixels and would otherwise be
  // multiplied too. At 177 x 225 the scale is min(1.77, 1.73) = 1.73, which leaves about 2 pixels
  // free at the left and right and none above or below.
  p.translate((width() - 100 * scale) / 2, (height() - 130 * scale) / 2);
  p.scale(scale, scale);

  // Strap lug at the top.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 60, 64));
  p.drawRoundedRect(QRectF(36, 2, 28, 12), 4, 4);
  p.setBrush(QColor(235, 235, 235));
  p.drawRoundedRect(QRectF(42, 5, 16, 5), 2, 2);

  // Case: dark grey with a soft highlight, an orange band along the side.
  QLinearGradient body(0, 10, 100, 130);
  body.setColorAt(0, QColor(92, 96, 104));
  body.setColorAt(0.5, QColor(52, 55, 62));
  body.setColorAt(1, QColor(30, 32, 36));
  p.setBrush(body);
  p.setPen(QPen(QColor(20, 20, 22), 1.2));
  p.drawRoundedRect(QRectF(10, 10, 80, 116), 14, 14);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(238, 124, 32));
  p.drawRoundedRect(QRectF(86, 34, 4, 56), 2, 2);

  // Display: grey-green LCD with a track, a start flag and a status line.
  const QRectF screen(19, 24, 62, 58);
  p.setBrush(QColor(18, 18, 20));
  p.drawRoundedRect(screen.adjusted(-3, -3, 3, 3), 4, 4);
  QLinearGradient lcd(screen.topLeft(), screen.bottomRight());
  lcd.setColorAt(0, QColor(196, 214, 186));
  lcd.setColorAt(1, QColor(160, 182, 150));
  p.setBrush(lcd);
  p.drawRect(screen);

  QPainterPath track;
  track.moveTo(25, 72);
  track.cubicTo(32, 58, 38, 74, 46, 60);
  track.cubicTo(52, 50, 60, 64, 66, 46);
  track.lineTo(74, 40);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(40, 52, 40), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(track);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 52, 40));
  p.drawEllipse(QPointF(25, 72), 1.8, 1.8);
  p.drawPolygon(QPolygonF({QPointF(74, 40), QPointF(74, 32), QPointF(79, 34.5)}));

  // Status line: satellite bars and battery.
  for (int i = 0; i < 4; ++i) p.drawRect(QRectF(22 + i * 3, 32 - i * 1.5, 2, 3 + i * 1.5));
  p.setPen(QPen(QColor(40, 52, 40), 0.8));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(67, 28, 9, 4.5));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 52, 40));
  p.drawRect(QRectF(76, 29.2, 1.2, 2));
  // A fixed fill, 6 units wide in an outline of 9; it shows no real charge level.
  p.drawRect(QRectF(68, 29, 6, 2.5));

  // Brand name under the display.
  QFont font = p.font();
  font.setPointSizeF(6.5);
  font.setBold(true);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  p.setFont(font);
  p.setPen(QColor(225, 225, 228));
  p.drawText(QRectF(10, 86, 80, 10), Qt::AlignCenter, QStringLiteral("KELVO"));

  // Two touch keys and the charging port.
  for (double x : {30.0, 70.0}) {
    // The gradient's centre lies 1.5 units up and left of the key's, so the key looks lit from
    // there. The far edge is 7 + 2.1 = 9.1 units away, past the radius of 8, and keeps the last
    // colour.
    QRadialGradient key(QPointF(x - 1.5, 106.5), 8);
    key.setColorAt(0, QColor(130, 134, 142));
    key.setColorAt(1, QColor(58, 60, 66));
    p.setBrush(key);
    p.setPen(QPen(QColor(24, 24, 26), 0.8));
    p.drawEllipse(QPointF(x, 108), 7, 7);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(24, 24, 26));
  p.drawRoundedRect(QRectF(43, 120, 14, 3.5), 1.5, 1.5);
}

VerdictPicture::VerdictPicture(QWidget* parent, QColor color) : QWidget(parent), color_(color) {}

void VerdictPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 2 pixels left free hold the outer half of the outline: at 48 x 48 the radius is 22 and the
  // outline reaches 22.75 of the 24 available.
  const double r = std::min(width(), height()) / 2.0 - 2;
  const QPointF c(width() / 2.0, height() / 2.0);
  QRadialGradient lamp(c - QPointF(r / 3, r / 3), r * 1.4);
  lamp.setColorAt(0, color_.lighter(170));
  lamp.setColorAt(0.6, color_);
  lamp.setColorAt(1, color_.darker(160));
  p.setBrush(lamp);
  p.setPen(QPen(color_.darker(220), 1.5));
  p.drawEllipse(c, r, r);
}

}  // namespace kelvo::app
