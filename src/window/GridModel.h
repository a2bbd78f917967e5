#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "core/SideView.h"

// The individuals of one side as a table: "Enr." (the row number), "NIP",
// "Nom", "Prénom". Texts stay UTF-8 std::strings and become QStrings only for
// the cells the view paints, so a folder of 100,000 individuals costs one
// vector move and no widget per cell.
class GridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kColumns = 4;

  explicit GridModel(QObject* parent = nullptr);

  // Replaces every row; the four columns come back if the grid was cleared.
  void setRows(std::vector<GridRow> rows);
  // No row and no column at all.
  void clear();
  bool isCleared() const { return cleared_; }

  // The text of a cell (UTF-8): column 0 is the row number from 1.
  std::string cell(int row, int column) const;
  static const char* title(int column);
  // The row whose text in `column` is the longest (in a column of numbers,
  // the widest); -1 without rows.
  int widestRow(int column) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::vector<GridRow> rows_;
  bool cleared_ = false;
};
