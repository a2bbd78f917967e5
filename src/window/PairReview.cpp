/*
 * Shows proposed pairs of people in a modal dialog and returns which of them the user left
 * checked. The constructor fills one table row per pair and keeps its own copy of the pairs; the
 * check states live in the table alone. checked() reads them back by row, and text() joins them
 * with the copied pairs by index, so row i must stay pair i: sorting the table or removing rows
 * would break that match. ask() ties the steps together: build, wait, then read the checks before
 * the dialog is destroyed.
 */
#include "window/PairReview.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "window/QtReporting.h"

namespace {

// Columns comes last and so equals the number of columns, 5. A new column goes before it, with its
// header label at the same position.
enum Column { Check, Score, Origin, Destination, Evidence, Columns };

// Leaves out the editable flag, so the text can be selected but not changed. The tooltip gives the
// whole text where the column cuts it. The item has no owner until setItem() hands it to the
// table.
QTableWidgetItem* cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setToolTip(text);
  return item;
}

}  // namespace

// Copies the pairs, as text() needs them for as long as the dialog lives, whatever the caller does
// with its vector.
PairReview::PairReview(const std::string& caption, const std::string& intro,
                       const std::vector<ReportingMeans::PairToReview>& pairs,
                       QWidget* parent)
    : QDialog(parent), pairs_(pairs) {
  setObjectName(QStringLiteral("PairReview"));
  setWindowTitle(toDisplayText(caption));
  auto* label = new QLabel(toDisplayText(intro), this);
  label->setWordWrap(true);

  table_ = new QTableWidget(static_cast<int>(pairs.size()), Columns, this);
  table_->setObjectName(QStringLiteral("PairTable"));
  table_->setHorizontalHeaderLabels(
      {QStringLiteral("Fusionner"), QStringLiteral("Score"),
       QStringLiteral("Dans le dossier d'origine"),
       QStringLiteral("Dans le dossier de destination"),
       QStringLiteral("Concordances")});
  table_->verticalHeader()->setVisible(false);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Tab leaves the table for the buttons instead of walking through the cells.
  table_->setTabKeyNavigation(false);
  table_->setWordWrap(true);
  for (int row = 0; row < static_cast<int>(pairs.size()); ++row) {
    const ReportingMeans::PairToReview& pair =
        pairs[static_cast<std::size_t>(row)];
    // The check box and the confidence share one cell, the confidence being the box's text.
    auto* box = new QTableWidgetItem(QString::fromStdString(pair.confidence));
    box->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable |
                  Qt::ItemIsSelectable);
    box->setCheckState(pair.checked ? Qt::Checked : Qt::Unchecked);
    table_->setItem(row, Check, box);
    table_->setItem(row, Score, cell(QString::number(pair.score)));
    // The number is filled in first and the name last, so a "%1" within the name is left as it is.
    table_->setItem(row, Origin,
                    cell(QStringLiteral("n° %1 %2")
                             .arg(pair.origin)
                             .arg(QString::fromStdString(pair.originText))));
    table_->setItem(
        row, Destination,
        cell(QStringLiteral("n° %1 %2")
                 .arg(pair.destination)
                 .arg(QString::fromStdString(pair.destinationText))));
    table_->setItem(row, Evidence, cell(QString::fromStdString(pair.evidence)));
  }
  QHeaderView* header = table_->horizontalHeader();
  // Check and score take just the width they need, the two people share what is left equally, and
  // the user can drag the evidence column.
  header->setSectionResizeMode(Check, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(Score, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(Origin, QHeaderView::Stretch);
  header->setSectionResizeMode(Destination, QHeaderView::Stretch);
  header->setSectionResizeMode(Evidence, QHeaderView::Interactive);
  // Heights are measured from the cells' wrapped text, so this comes after the rows are filled.
  table_->resizeRowsToContents();

  auto* buttons = new QDialogButtonBox(this);
  import_ = buttons->addButton(QStringLiteral("&Importer"),
                               QDialogButtonBox::AcceptRole);
  import_->setDefault(true);
  buttons->addButton(QStringLiteral("&Annuler"), QDialogButtonBox::RejectRole);
  // The action role triggers neither accepted nor rejected, so copying leaves the dialog open.
  copy_ = buttons->addButton(QStringLiteral("&Copier"),
                             QDialogButtonBox::ActionRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(copy_, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(text()); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(table_, 1);
  layout->addWidget(buttons);
  resize(1000, 520);
}

// The constructor gives each row a check item, so item() is not null here. No pairs give an empty
// vector.
std::vector<bool> PairReview::checked() const {
  std::vector<bool> out;
  for (int row = 0; row < table_->rowCount(); ++row)
    out.push_back(table_->item(row, Check)->checkState() == Qt::Checked);
  return out;
}

// Takes the checks as they stand at the moment of copying, not those first proposed.
QString PairReview::text() const {
  QStringList lines;
  const std::vector<bool> boxes = checked();
  for (std::size_t i = 0; i < pairs_.size(); ++i) {
    const ReportingMeans::PairToReview& pair = pairs_[i];
    lines << QStringLiteral("%1 n° %2 %3 ; n° %4 %5 — %6 %7 (%8)")
                 .arg(boxes[i] ? QStringLiteral("[x]") : QStringLiteral("[ ]"))
                 .arg(pair.origin)
                 .arg(QString::fromStdString(pair.originText))
                 .arg(pair.destination)
                 .arg(QString::fromStdString(pair.destinationText))
                 .arg(QString::fromStdString(pair.confidence))
                 .arg(pair.score)
                 .arg(QString::fromStdString(pair.evidence));
  }
  return lines.join(QLatin1Char('\n'));
}

std::optional<std::vector<bool>> PairReview::ask(
    const std::string& caption, const std::string& intro,
    const std::vector<ReportingMeans::PairToReview>& pairs, QWidget* parent) {
  PairReview review(caption, intro, pairs, parent);
  // Nothing means the user gave up; "Importer" with no box checked is a different answer, a vector
  // of false values.
  if (review.exec() != QDialog::Accepted) return std::nullopt;
  return review.checked();
}
