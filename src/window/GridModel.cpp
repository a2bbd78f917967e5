/*
 * Serves one vector of rows to a view as four columns. The first is computed from the row index
 * and not stored, so column c reads element c - 1 of its row. setRows and clear replace the data
 * inside a model reset, which makes attached views drop their old indexes. After clear,
 * columnCount is 0, and the bounds checks that use it reject every column.
 */
#include "window/GridModel.h"

#include <QFont>

namespace {

constexpr const char* kTitles[GridModel::kColumns] = {"Enr.", "NIP", "Nom",
                                                      "Prénom"};

}  // namespace

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent) {}

void GridModel::setRows(std::vector<GridRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  cleared_ = false;
  endResetModel();
}

void GridModel::clear() {
  beginResetModel();
  rows_.clear();
  // clear() alone would keep the vector's capacity; this asks for the memory back.
  rows_.shrink_to_fit();
  // Unlike setRows with an empty vector, which keeps the column titles.
  cleared_ = true;
  endResetModel();
}

std::string GridModel::cell(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 ||
      column >= columnCount())
    return {};
  if (column == 0) return std::to_string(row + 1);
  return rows_[row][column - 1];
}

int GridModel::widestRow(int column) const {
  if (rows_.empty() || column < 0 || column >= kColumns) return -1;
  // The row numbers grow with the rows.
  if (column == 0) return static_cast<int>(rows_.size()) - 1;
  // Lengths are UTF-8 bytes, so "Zoé" counts 4. The strict comparison keeps the first of equals:
  // lengths 3, 7, 7 give row 1, and a column of empty texts gives row 0.
  std::size_t longest = 0;
  int widest = 0;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    const std::size_t length = rows_[row][column - 1].size();
    if (length > longest) {
      longest = length;
      widest = static_cast<int>(row);
    }
  }
  return widest;
}

const char* GridModel::title(int column) {
  return column >= 0 && column < kColumns ? kTitles[column] : "";
}

int GridModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells of a table have no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || cleared_ ? 0 : kColumns;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()) ||
      index.column() >= columnCount())
    return {};
  switch (role) {
    case Qt::DisplayRole:
      if (index.column() == 0) return QString::number(index.row() + 1);
      return QString::fromStdString(rows_[index.row()][index.column() - 1]);
    case Qt::TextAlignmentRole:
      // Columns 0 and 1 align right, the two names left.
      return QVariant::fromValue(
          Qt::Alignment((index.column() < 2 ? Qt::AlignRight : Qt::AlignLeft) |
                        Qt::AlignVCenter));
    default:
      return {};
  }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation,
                               int role) const {
  // Vertical headers get nothing from here; the row number is column 0.
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
    return {};
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromUtf8(kTitles[section]);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    case Qt::FontRole: {
      QFont font;
      font.setBold(true);
      return font;
    }
    default:
      return {};
  }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Without the editable flag, views offer no editor on the cells.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
