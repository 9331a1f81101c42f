/*
 * Draws a TrackPicture on a QPainter in list order, so later shapes cover earlier ones. Each shape
 * sets its own pen, and the filled kinds their brush, so no colour carries over from the shape
 * before; save and restore leave the caller's painter state as it was.
 */
#include <QFont>
#include <QFontMetricsF>
#include <QPolygonF>

#include "frontend/track_painter.h"

namespace kelvo {

QColor PictureColour(Colour colour) {
  // Red sits in the highest of the three bytes: 0xFF8000 gives red 255, green 128, blue 0.
  return QColor::fromRgb((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

namespace {

QPen PenOf(const Shape& s) {
  if (s.stroke == kNoColour) return Qt::NoPen;
  QPen pen(PictureColour(s.stroke), s.width);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

QBrush BrushOf(const Shape& s) {
  return s.fill == kNoColour ? QBrush(Qt::NoBrush) : QBrush(PictureColour(s.fill));
}

}  // namespace

void PaintTrackPicture(QPainter& painter, const TrackPicture& picture) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  QPolygonF polygon;
  for (const Shape& s : picture.Shapes()) {
    switch (s.kind) {
      case Shape::Kind::Polyline:
        // The polygon is reused between polylines; resizing to the exact count drops points left
        // by a longer one.
        polygon.resize(static_cast<qsizetype>(s.points.size()));
        for (size_t i = 0; i < s.points.size(); ++i)
          polygon[static_cast<qsizetype>(i)] = QPointF(s.points[i].x, s.points[i].y);
        painter.setPen(PenOf(s));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(polygon);
        break;
      case Shape::Kind::Rect:
        painter.setPen(PenOf(s));
        painter.setBrush(BrushOf(s));
        painter.drawRect(QRectF(s.rect.x, s.rect.y, s.rect.width, s.rect.height));
        break;
      case Shape::Kind::Circle:
        painter.setPen(PenOf(s));
        painter.setBrush(BrushOf(s));
        painter.drawEllipse(QPointF(s.at.x, s.at.y), s.radius, s.radius);
        break;
      case Shape::Kind::Text: {
        QFont font = painter.font();
        // Rounds to the nearest whole pixel, since the font takes an int: 11.5 becomes 12, 11.4
        // becomes 11.
        font.setPixelSize(static_cast<int>(s.fontSize + 0.5f));
        font.setBold(s.bold);
        painter.setFont(font);
        painter.setPen(PictureColour(s.fill == kNoColour ? 0 : s.fill));
        const QString text = QString::fromStdString(s.text);
        const qreal width = QFontMetricsF(font).horizontalAdvance(text);
        qreal x = s.at.x;
        // With at.x 100 and a text 40 wide, drawing starts at 80 when centred and at 60 when
        // right-aligned.
        if (s.align == Shape::Align::Centre) x -= width / 2;
        if (s.align == Shape::Align::Right) x -= width;
        painter.drawText(QPointF(x, s.at.y), text);
        break;
      }
    }
  }
  painter.restore();
}

}  // namespace kelvo
