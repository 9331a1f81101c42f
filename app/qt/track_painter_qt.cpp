#include <QFont>
#include <QFontMetricsF>
#include <QPolygonF>

#include <algorithm>

#include "app/qt/track_painter.h"

namespace kelvo {

QColor PictureColour(Colour colour) {
  return QColor::fromRgb((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

namespace {

constexpr size_t kPieceLength = 32;

QPen PenOf(const Shape& s) {
  if (s.stroke == kNoColour) return Qt::NoPen;
  QPen pen(PictureColour(s.stroke), s.width);
  // Bevel joins and flat caps: at two pixels they look as round ones do, and
  // the painter outlines them without working out arcs at every point.
  pen.setJoinStyle(Qt::BevelJoin);
  pen.setCapStyle(Qt::FlatCap);
  // A line a pixel wide is drawn directly, without outlining every join.
  pen.setCosmetic(s.width <= 1);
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
        painter.setPen(PenOf(s));
        painter.setBrush(Qt::NoBrush);
        // In short pieces: the painter strokes a long line that crosses
        // itself (a dense profile) far slower than many short ones.
        for (size_t first = 0; first + 1 < s.points.size(); first += kPieceLength - 1) {
          const size_t end = std::min(s.points.size(), first + kPieceLength);
          polygon.resize(static_cast<qsizetype>(end - first));
          for (size_t i = first; i < end; ++i)
            polygon[static_cast<qsizetype>(i - first)] = QPointF(s.points[i].x, s.points[i].y);
          painter.drawPolyline(polygon);
        }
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
        font.setPixelSize(static_cast<int>(s.fontSize + 0.5f));
        font.setBold(s.bold);
        painter.setFont(font);
        painter.setPen(PictureColour(s.fill == kNoColour ? 0 : s.fill));
        const QString text = QString::fromStdString(s.text);
        const qreal width = QFontMetricsF(font).horizontalAdvance(text);
        qreal x = s.at.x;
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
