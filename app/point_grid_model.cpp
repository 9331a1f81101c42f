/*
 * Answers a table view's questions about the point grid cell by cell, so texts are formatted on
 * demand and no copy of them is kept here. Model rows lie one below grid rows, because grid row 0
 * supplies the headings; columns match one to one. The row count is cached and changes only inside
 * a model reset, so the view stays in step only if the grid's changes are passed to GridChanged.
 * Switching the units alters texts, headings and tooltips, not the grid.
 */
#include "app/point_grid_model.h"

#include <QApplication>
#include <QHeaderView>
#include <QPalette>
#include <QTableView>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace kelvo::app {
namespace {

// SetReadableUnits announces the whole range from the first to the last of these columns, so they
// have to stay adjacent and in this order.
constexpr int kLatColumn = 6;
constexpr int kLonColumn = 7;
constexpr int kAltColumn = 8;

bool IsConverted(int column) { return column == kLatColumn || column == kLonColumn || column == kAltColumn; }

// The raw whole number with `decimals` digits moved behind a point, exactly
// (no rounding through a floating value).
QString Scaled(std::string_view raw, int decimals) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
  // The end test refuses a text that is only partly a number, such as "12a"; such a text, like one
  // too large for 64 bits, is returned unchanged.
  if (raw.empty() || error != std::errc() || end != raw.data() + raw.size()) {
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
  }
  int64_t unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  // The sign is split off because integer division would lose it: -5 / 100 is 0. With two decimals
  // -1207 becomes "-", 12 and 7, and padding the 7 to two digits gives "-12.07", not "-12.7".
  const bool negative = value < 0;
  const int64_t magnitude = negative ? -value : value;
  return QStringLiteral("%1%2.%3")
      .arg(negative ? QStringLiteral("-") : QString())
      .arg(magnitude / unit)
      .arg(magnitude % unit, decimals, 10, QLatin1Char('0'));
}

}  // namespace

QString DegreesText(std::string_view raw) { return Scaled(raw, 7); }
QString MetresText(std::string_view raw) { return Scaled(raw, 2); }

PointGridModel::PointGridModel(PointGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), rows_(static_cast<int>(grid.RowCount()) - 1) {}

int PointGridModel::rowCount(const QModelIndex& parent) const {
  // A table has no child rows, so a valid parent has to answer 0; columnCount keeps the same rule.
  return parent.isValid() ? 0 : rows_;
}

int PointGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : grid_.ColCount();
}

QVariant PointGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole: {
      const std::string cell = grid_.Cell(column, static_cast<uint32_t>(index.row()) + 1);
      if (readable_ && IsConverted(column)) return column == kAltColumn ? MetresText(cell) : DegreesText(cell);
      return QString::fromStdString(cell);
    }
    case Qt::ToolTipRole: {
      if (!readable_ || !IsConverted(column)) return {};
      const std::string cell = grid_.Cell(column, static_cast<uint32_t>(index.row()) + 1);
      if (cell.empty()) return {};
      // Passing all three texts in one arg call fills the places at once, so a percent sign inside
      // a cell is not taken for another place.
      return QStringLiteral("%1 as the device gives it: %2 (%3)\nDouble click to view point on map!")
          .arg(QString::fromStdString(grid_.Cell(column, 0)), QString::fromStdString(cell),
               column == kAltColumn ? QStringLiteral("centimetres") : QStringLiteral("1e-7 degree"));
    }
    case Qt::BackgroundRole:
      if (column == 0) return QApplication::palette().color(QPalette::Button);
      return {};
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant PointGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Model row 0 is labelled 1, which is also its row in the grid.
  if (orientation != Qt::Horizontal) return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
  const QString heading = QString::fromStdString(grid_.Cell(section, 0));
  const bool converted = readable_ && IsConverted(section);
  if (role == Qt::DisplayRole) {
    if (!converted) return heading;
    return heading + (section == kAltColumn ? QStringLiteral(" (m)") : QStringLiteral(" (deg)"));
  }
  if (role == Qt::ToolTipRole && converted) {
    return section == kAltColumn ? QStringLiteral("Metres; a cell's tooltip gives the device's centimetres")
                                 : QStringLiteral("Degrees; a cell's tooltip gives the device's 1e-7 degree");
  }
  return {};
}

void PointGridModel::SetReadableUnits(bool on) {
  if (on == readable_) return;
  readable_ = on;
  emit headerDataChanged(Qt::Horizontal, kLatColumn, kAltColumn);
  // An empty grid has no last row to build an index from, so only its headings are announced.
  if (rows_ > 0) emit dataChanged(index(0, kLatColumn), index(rows_ - 1, kAltColumn), {Qt::DisplayRole, Qt::ToolTipRole});
}

void PointGridModel::GridChanged(const PointGridChange& change) {
  if (change.kind == PointGridChange::Kind::Reset) {
    // The new count has to be stored between the begin and end calls; otherwise the view could use
    // indexes that no longer fit.
    beginResetModel();
    rows_ = static_cast<int>(grid_.RowCount()) - 1;
    endResetModel();
    return;
  }
  if (change.rowCount == 0) return;
  // The change counts in grid rows: firstRow 1 with rowCount 3 becomes model rows 0 to 2. The row
  // count is left alone, so new rows need a Reset.
  const int first = static_cast<int>(change.firstRow) - 1;
  const int last = first + static_cast<int>(change.rowCount) - 1;
  emit dataChanged(index(first, 0), index(last, grid_.ColCount() - 1), {Qt::DisplayRole});
}

void ApplyPointGridColumnWidths(QTableView& view) {
  static constexpr std::array<int, 14> kWidths = {64, 34, 34, 49, 113, 29, 80,
                                                   85, 53, 48, 38, 64, 64, 64};
  // A column is at least as wide as its heading ("HDOP", "SVID#").
  const QFontMetrics metrics = view.horizontalHeader()->fontMetrics();
  // Without a model the headings are empty and the table's widths stand. Headings are measured as
  // they read now, with the unit suffix if readable units are on.
  QAbstractItemModel* model = view.model();
  for (int c = 0; c < static_cast<int>(kWidths.size()); ++c) {
    const QString heading = model != nullptr ? model->headerData(c, Qt::Horizontal).toString() : QString();
    view.setColumnWidth(c, std::max(kWidths[c], metrics.horizontalAdvance(heading) + 16));
  }
}

}  // namespace kelvo::app
