// A horizontal progress gauge: a bar over a background, 0-based, clamped to
// its range, with the percentage written in the middle.
#pragma once

#include <QColor>
#include <QWidget>

namespace kelvo::app {

class GaugeWidget : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int value READ Progress)
  Q_PROPERTY(int maximum READ MaxValue)
  Q_PROPERTY(QColor backColor READ BackColor WRITE setBackColor)
  Q_PROPERTY(QColor foreColor READ ForeColor WRITE setForeColor)
 public:
  explicit GaugeWidget(QWidget* parent = nullptr, QColor background = Qt::white, QColor bar = Qt::darkBlue);

  // Range 0..max; progress is clamped into it.
  void SetState(int max, int progress);
  int MaxValue() const { return max_; }
  int Progress() const { return progress_; }
  int Percent() const;
  QColor BackColor() const { return background_; }
  QColor ForeColor() const { return bar_; }
  void SetColors(QColor background, QColor bar);
  void setBackColor(QColor color) { SetColors(color, bar_); }
  void setForeColor(QColor color) { SetColors(background_, color); }

  QSize sizeHint() const override { return {200, 20}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor background_;
  QColor bar_;
  int max_ = 100;
  int progress_ = 0;
};

}  // namespace kelvo::app
