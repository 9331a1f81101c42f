#include "app/point_grid_model.h"

#include <QApplication>
#include <QHeaderView>
#include <QPalette>
#include <QTableView>

#include <algorithm>
#include <array>

namespace kelvo::app {

PointGridModel::PointGridModel(PointGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), rows_(static_cast<int>(grid.RowCount()) - 1) {}

int PointGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int PointGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : grid_.ColCount();
}

QVariant PointGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(grid_.Cell(index.column(), static_cast<uint32_t>(index.row()) + 1));
    case Qt::BackgroundRole:
      if (index.column() == 0) return QApplication::palette().color(QPalette::Button);
      return {};
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant PointGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return QString::fromStdString(grid_.Cell(section, 0));
  return section + 1;
}

void PointGridModel::GridChanged(const PointGridChange& change) {
  if (change.kind == PointGridChange::Kind::Reset) {
    beginResetModel();
    rows_ = static_cast<int>(grid_.RowCount()) - 1;
    endResetModel();
    return;
  }
  if (change.rowCount == 0) return;
  const int first = static_cast<int>(change.firstRow) - 1;
  const int last = first + static_cast<int>(change.rowCount) - 1;
  emit dataChanged(index(first, 0), index(last, grid_.ColCount() - 1), {Qt::DisplayRole});
}

void ApplyPointGridColumnWidths(QTableView& view) {
  static constexpr std::array<int, 14> kWidths = {64, 34, 34, 49, 113, 29, 80,
                                                   85, 53, 48, 38, 64, 64, 64};
  // A column is at least as wide as its heading ("HDOP", "SVID#").
  const QFontMetrics metrics = view.horizontalHeader()->fontMetrics();
  QAbstractItemModel* model = view.model();
  for (int c = 0; c < static_cast<int>(kWidths.size()); ++c) {
    const QString heading = model != nullptr ? model->headerData(c, Qt::Horizontal).toString() : QString();
    view.setColumnWidth(c, std::max(kWidths[c], metrics.horizontalAdvance(heading) + 16));
  }
}

}  // namespace kelvo::app
