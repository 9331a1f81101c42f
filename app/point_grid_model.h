// StringGrid1 as a view over the point grid: the grid's row 0 is the header,
// its column 0 (the row numbers) a grey column of the view. Texts are made by
// the grid when a cell is painted, so a full log costs the view nothing.
// With readable units (the service view) the position shows in degrees and
// the altitude in metres; the device's values stay in the cells' tooltips,
// and the grid itself (the map link reads it) keeps them as they are.
#pragma once

#include <QAbstractTableModel>

#include <string_view>

#include "trackdata/point_grid.h"

class QTableView;

namespace kelvo::app {

class PointGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  PointGridModel(PointGrid& grid, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Follows the grid's resets and filled rows.
  void GridChanged(const PointGridChange& change);

  // Degrees and metres (true) or the device's units (false, at start).
  void SetReadableUnits(bool on);

 private:
  PointGrid& grid_;
  int rows_ = 0;
  bool readable_ = false;
};

// A whole number of 1e-7 degree as degrees ("-5" gives "-0.0000005"), and
// one of centimetres as metres ("-305" gives "-3.05"); a text that is not a
// whole number (an empty cell) comes back as it is.
QString DegreesText(std::string_view raw);
QString MetresText(std::string_view raw);

// The column widths of the grid as the window lays it out.
void ApplyPointGridColumnWidths(QTableView& view);

}  // namespace kelvo::app
