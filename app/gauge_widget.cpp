#include "app/gauge_widget.h"

#include <QPainter>

#include <cstdint>

namespace kelvo::app {

GaugeWidget::GaugeWidget(QWidget* parent, QColor background, QColor bar)
    : QWidget(parent), background_(background), bar_(bar) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void GaugeWidget::SetState(int max, int progress) {
  max = max < 0 ? 0 : max;
  progress = progress < 0 ? 0 : (progress > max ? max : progress);
  if (max == max_ && progress == progress_) return;
  const int before = Percent();
  const int barBefore = max_ > 0 ? static_cast<int>(int64_t{progress_} * width() / max_) : 0;
  max_ = max;
  progress_ = progress;
  const int barAfter = max_ > 0 ? static_cast<int>(int64_t{progress_} * width() / max_) : 0;
  // Repaint only when the picture changes: a byte-by-byte receive gauge
  // moves millions of times during one transfer.
  if (Percent() != before || barAfter != barBefore) update();
}

int GaugeWidget::Percent() const {
  if (max_ <= 0) return 0;
  return static_cast<int>(int64_t{progress_} * 100 / max_);
}

void GaugeWidget::SetColors(QColor background, QColor bar) {
  background_ = background;
  bar_ = bar;
  update();
}

void GaugeWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  p.fillRect(rect(), palette().color(QPalette::Dark));
  p.fillRect(inner, background_);
  const int filled = max_ > 0 ? static_cast<int>(int64_t{progress_} * inner.width() / max_) : 0;
  const QRect barRect(inner.left(), inner.top(), filled, inner.height());
  p.fillRect(barRect, bar_);

  // The percentage in the middle: dark over the background, in the
  // background's colour where the bar runs under it.
  const QString text = QString::number(Percent()) + QLatin1Char('%');
  p.setClipRect(inner);
  p.setPen(Qt::black);
  p.drawText(inner, Qt::AlignCenter, text);
  p.setClipRect(barRect);
  p.setPen(background_);
  p.drawText(inner, Qt::AlignCenter, text);
}

}  // namespace kelvo::app
