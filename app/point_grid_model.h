// StringGrid1 as a view over the point grid: the grid's row 0 is the header,
// its column 0 (the row numbers) a grey column of the view. Texts are made by
// the grid when a cell is painted, so a full log costs the view nothing.
#pragma once

#include <QAbstractTableModel>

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

 private:
  PointGrid& grid_;
  int rows_ = 0;
};

// The column widths of the grid as the window lays it out.
void ApplyPointGridColumnWidths(QTableView& view);

}  // namespace kelvo::app
