#include "app/track_view.h"

#include <cmath>

#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextOption>

#include "app/qt/track_painter.h"
#include "trackdata/track_stats_text.h"

namespace kelvo::app {

namespace {

// How far from the track a click may land and still choose a point.
constexpr float kClickReach = 12;
// Narrower than this, a picture would be all labels: the view asks for room.
constexpr int kLeastPictureWidth = 180;
// The width the statistics' table takes when wrapped between words only, as
// the label wraps it: its longest words side by side.
int LeastTableWidth(const QString& html, const QFont& font) {
  QTextDocument table;
  table.setDefaultFont(font);
  table.setDocumentMargin(0);
  QTextOption wrap;
  wrap.setWrapMode(QTextOption::WordWrap);
  table.setDefaultTextOption(wrap);
  table.setHtml(html);
  // A width of 1 forces a break wherever one is allowed; since words are not split, the resulting
  // size is the narrowest the table can take.
  table.setTextWidth(1);
  return static_cast<int>(std::ceil(table.size().width()));
}

}  // namespace

TrackView::TrackView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TrackView"));
  // Qt no longer erases the background, so each paint must cover the whole widget; the filled
  // image does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
  setToolTip(QStringLiteral("Click on the track to select the nearest point in the grid"));
}

void TrackView::SetRecords(SbpRecordView records, const QString& title) {
  std::vector<PointMark> marks;
  stats_ = ComputeTrackStats(records, kDefaultMovingSogCmS, &marks);
  points_ = TrackPoints::Of(records, marks, stats_);
  hasRecords_ = true;
  title_ = title;
  selected_.reset();
  // Clicks find no picture from here until the next paint, so none is resolved against the
  // previous log's records.
  picture_.reset();
  stale_ = true;
  update();
}

void TrackView::SetSelectedRecord(std::optional<size_t> record) {
  // A click sets the selection before its signal goes out; when the grid answers with the same
  // row, the call stops here.
  if (record == selected_) return;
  selected_ = record;
  update();
}

size_t TrackView::BytesHeld() const {
  size_t shapes = 0;
  if (picture_) {
    for (const Shape& s : picture_->Shapes()) shapes += sizeof(Shape) + s.points.capacity() * sizeof(PixelPoint);
  }
  return (points_ ? points_->BytesHeld() : 0) + shapes + static_cast<size_t>(painted_.sizeInBytes());
}

void TrackView::Redraw() {
  const qreal ratio = devicePixelRatioF();
  if (!hasRecords_ || width() < kLeastPictureWidth) {
    picture_.reset();
  } else {
    picture_ = TrackPicture::Layout(points_, stats_, width(), height(), title_.toStdString());
  }
  // Sized in device pixels but drawn on in logical ones: a 480 by 420 view at ratio 2 gets a 960
  // by 840 image.
  painted_ = QImage(size() * ratio, QImage::Format_RGB32);
  painted_.setDevicePixelRatio(ratio);
  painted_.fill(palette().color(QPalette::Base));
  if (picture_) {
    QPainter painter(&painted_);
    PaintTrackPicture(painter, *picture_);
  } else {
    QPainter painter(&painted_);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(QRect(QPoint(4, 0), size() - QSize(8, 0)), Qt::AlignCenter | Qt::TextWordWrap,
                     hasRecords_ ? QStringLiteral("Widen the window to see the track.")
                                 : QStringLiteral("The track of a downloaded or opened log shows here."));
  }
  stale_ = false;
}

void TrackView::paintEvent(QPaintEvent*) {
  // The size test also catches a changed pixel ratio, which may come without a resize.
  if (stale_ || painted_.size() != size() * devicePixelRatioF()) Redraw();
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), painted_);
  // The marks are kept out of the cached image, so moving the selection needs no new layout.
  if (!picture_ || !selected_) return;
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QColor mark(0xE0, 0x8A, 0x00);
  if (const auto at = picture_->TrackPointOf(*selected_)) {
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(mark);
    painter.drawEllipse(QPointF(at->x, at->y), 6, 6);
    painter.setPen(QPen(mark, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(at->x, at->y), 11, 11);
  }
  if (const auto x = picture_->ProfileXOf(*selected_)) {
    painter.setPen(QPen(mark, 1.5));
    for (const auto& [kind, plot] : picture_->Profiles())
      painter.drawLine(QPointF(*x, plot.y), QPointF(*x, plot.y + plot.height));
  }
}

void TrackView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  stale_ = true;
  update();
}

void TrackView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !picture_) return QWidget::mousePressEvent(event);
  const PixelPoint at{static_cast<float>(event->position().x()), static_cast<float>(event->position().y())};
  if (!picture_->TrackArea().Contains(at)) return;
  // With no record within kClickReach the current selection stays and no signal is sent.
  if (const auto record = picture_->NearestRecord(at, kClickReach)) {
    SetSelectedRecord(*record);
    emit recordClicked(static_cast<qulonglong>(*record));
  }
}

TrackStatsPanel::TrackStatsPanel(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("Label_track_stats"));
  setTextFormat(Qt::RichText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setWordWrap(true);
  ShowNothing();
}

void TrackStatsPanel::Show(const TrackStats& stats) {
  rows_ = TrackStatsRows(stats);
  Lay();
}

void TrackStatsPanel::ShowNothing() {
  rows_.clear();
  Lay();
}

void TrackStatsPanel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  // New text can change the label's height, but only the width decides between table and stacked
  // form, so height changes are ignored.
  if (event->size().width() != event->oldSize().width()) Lay();
}

void TrackStatsPanel::Lay() {
  if (rows_.empty()) {
    setText(QStringLiteral("No log yet."));
    return;
  }
  QString table = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
  QString stacked;
  for (const StatsRow& row : rows_) {
    const QString name = QString::fromStdString(row.first).toHtmlEscaped();
    const QString text = QString::fromStdString(row.second).toHtmlEscaped();
    // Both texts go in through one arg call, so a %2 inside a name is not taken for a placeholder.
    table += QStringLiteral("<tr><td><b>%1</b>&nbsp;&nbsp;</td><td>%2</td></tr>").arg(name, text);
    stacked += QStringLiteral("<p style=\"margin-top:0; margin-bottom:3px\"><b>%1</b><br>%2</p>").arg(name, text);
  }
  table += QStringLiteral("</table>");
  // Side by side while the longest words of both columns fit; narrower, each
  // figure goes under its name rather than being cut at the window's edge.
  setText(LeastTableWidth(table, font()) <= contentsRect().width() ? table : stacked);
}

}  // namespace kelvo::app
