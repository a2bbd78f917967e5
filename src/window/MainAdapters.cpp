#include "window/MainAdapters.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRect>
#include <QTableView>
#include <algorithm>
#include <iterator>
#include <utility>

#include "window/FileNameEdit.h"
#include "window/GridModel.h"
#include "window/QtReporting.h"

namespace {

constexpr int kColumnWidths[GridModel::kColumns] = {40, 50, 220, 320};
// The grids' width in the design, and the least the first names keep.
constexpr int kDesignGridWidth = 650;
constexpr int kLeastNameWidth = 100;

}  // namespace

// The first call stores the label's geometry as a property, and later calls measure from it, so
// repeated fits do not drift. With a design x of 100 and width of 80, a text needing 100 gives x
// 90 and width 100; a shorter text goes back to 100 and 80.
void fitLabel(QLabel* label) {
  QRect design = label->property(kDesignGeometry).toRect();
  if (design.isNull()) {
    design = label->geometry();
    label->setProperty(kDesignGeometry, design);
  }
  const int width = std::max(design.width(), label->sizeHint().width());
  label->setGeometry(design.x() - (width - design.width()) / 2, design.y(),
                     width, design.height());
}

void setGrowingLabel(QLabel* label, const std::string& text) {
  label->setText(QString::fromStdString(text));
  fitLabel(label);
}

void TFMain::SideAdapter::setFolderEntries(
    const std::vector<FolderListEntry>& entries) {
  list_->clear();
  // Each entry carries its key: what is chosen is never read back from the
  // text the user sees.
  for (const FolderListEntry& entry : entries)
    list_->addItem(QString::fromStdString(entry.text), entry.key);
  // A refilled list selects nothing until the command selects an entry.
  list_->setCurrentIndex(-1);
}

std::optional<int> TFMain::SideAdapter::folderKeyAt(int index) const {
  const QVariant key = list_->itemData(index);
  if (!key.isValid()) return std::nullopt;
  return key.toInt();
}

void TFMain::SideAdapter::setGridRows(std::vector<GridRow> rows) {
  model_->setRows(std::move(rows));
  // The numbers of these rows may be wider than the last ones'; a cleared
  // grid's columns come back at the view's default width.
  applyColumnWidths(view_);
}

void TFMain::SideAdapter::applyColumnWidths(QTableView* view) {
  QHeaderView* header = view->horizontalHeader();
  if (header->count() < GridModel::kColumns) return;  // cleared: no column
  int widths[GridModel::kColumns];
  std::copy(std::begin(kColumnWidths), std::end(kColumnWidths), widths);
  int taken = 0;
  if (const auto* model = qobject_cast<const GridModel*>(view->model())) {
    for (const int column : {0, 1}) {
      const int row = model->widestRow(column);
      if (row < 0) continue;
      // The view's own measure of the cell, and its grid line.
      const int needed =
          view->sizeHintForIndex(model->index(row, column)).width() +
          (view->showGrid() ? 1 : 0);
      if (needed > widths[column]) {
        taken += needed - widths[column];
        widths[column] = needed;
      }
    }
  }
  const int gained = std::max(0, view->width() - kDesignGridWidth);
  widths[2] += gained / 2;
  widths[3] =
      std::max(kLeastNameWidth, widths[3] + gained - gained / 2 - taken);
  for (int column = 0; column < GridModel::kColumns; ++column)
    if (header->sectionSize(column) != widths[column])
      header->resizeSection(column, widths[column]);
}

TFMain::MemoAdapter::MemoAdapter(QPlainTextEdit* edit) : edit_(edit) {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] { flush(); });
}

void TFMain::MemoAdapter::appendLine(const std::string& line) {
  pending_.append(QString::fromStdString(line));
  // The first line shows at once. A running timer is not restarted, otherwise a steady stream of
  // lines would keep postponing the display.
  if (!shown_.isValid() || shown_.elapsed() >= QtReporting::kRepaintInterval)
    flush();
  else if (!timer_.isActive())
    timer_.start(QtReporting::kRepaintInterval);
}

void TFMain::MemoAdapter::flush() {
  timer_.stop();
  // Restarted even with nothing pending, so the interval counts from the last flush, not from the
  // last visible line.
  shown_.start();
  if (pending_.isEmpty()) return;
  edit_->appendPlainText(pending_.join(QLatin1Char('\n')));
  pending_.clear();
}

void TFMain::TrackingReporting::restoreStatus() {
  if (rowPrefix_.empty())
    inner_.statusLine(status_);
  else
    inner_.rowStatus(rowPrefix_, rowNumber_);
}
