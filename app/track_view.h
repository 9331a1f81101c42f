// The Track view beside the point grid: the log's track drawn on a plane
// with its profiles below, the grid's selected row marked on both, and a
// click on the track choosing the nearest row. The view keeps what it draws
// of the fixes (not the grid's records), so a download that refills the grid
// never pulls them away from under a paint.
#pragma once

#include <QImage>
#include <QLabel>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "trackdata/sbp_record.h"
#include "trackdata/track_picture.h"
#include "trackdata/track_stats.h"
#include "trackdata/track_stats_text.h"

namespace kelvo::app {

class TrackView : public QWidget {
  Q_OBJECT
 public:
  explicit TrackView(QWidget* parent = nullptr);

  // Works out the records' statistics and what the picture needs of them;
  // the picture follows at the next paint. The records are not kept. title
  // heads the picture (the log's file name).
  void SetRecords(SbpRecordView records, const QString& title);
  // The record (0-based) marked on the track and the profiles; nullopt: none.
  void SetSelectedRecord(std::optional<size_t> record);
  std::optional<size_t> SelectedRecord() const { return selected_; }

  bool HasRecords() const { return hasRecords_; }
  const TrackStats& Stats() const { return stats_; }
  // The picture as last laid out (nullptr before the first paint).
  const TrackPicture* Picture() const { return picture_ ? &*picture_ : nullptr; }
  // Lays the picture out for the view's size and paints it (what a paint
  // does when the size or the records changed).
  void Redraw();
  // Bytes held for the fixes, the laid out picture and its painting.
  size_t BytesHeld() const;

  QSize sizeHint() const override { return {480, 420}; }
  QSize minimumSizeHint() const override { return {120, 120}; }

 signals:
  // A click on the track chose this record (0-based).
  void recordClicked(qulonglong record);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::shared_ptr<const TrackPoints> points_;
  TrackStats stats_;
  bool hasRecords_ = false;
  QString title_;
  std::optional<TrackPicture> picture_;
  QImage painted_;  // the picture without the selection
  bool stale_ = true;
  std::optional<size_t> selected_;
};

// The statistics as a two-column table of labels and texts.
class TrackStatsPanel : public QLabel {
  Q_OBJECT
 public:
  explicit TrackStatsPanel(QWidget* parent = nullptr);
  void Show(const TrackStats& stats);
  void ShowNothing();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Lay();
  std::vector<StatsRow> rows_;
};

}  // namespace kelvo::app
