// Pictures drawn in code: the Kelvo logger for the firmware panel and the
// Connection area, and the round verdict lamps of the self-test.
#pragma once

#include <QColor>
#include <QWidget>

namespace kelvo::app {

// The device: a rounded case with its display showing a track, the two
// touch keys and the strap lug. Scales to any size, keeping its proportions.
class DevicePicture : public QWidget {
  Q_OBJECT
 public:
  explicit DevicePicture(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {177, 225}; }

 signals:
  void doubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// One self-test verdict: a lamp in the given colour.
class VerdictPicture : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor color READ Color WRITE setColor)
 public:
  explicit VerdictPicture(QWidget* parent = nullptr, QColor color = Qt::gray);
  QColor Color() const { return color_; }
  void setColor(QColor color) {
    color_ = color;
    update();
  }
  QSize sizeHint() const override { return {48, 48}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

}  // namespace kelvo::app
