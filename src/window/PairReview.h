#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "core/ReportingMeans.h"

class QLabel;
class QPushButton;
class QTableWidget;

// "Fusion des personnes déjà présentes": one line per pair, the two people
// side by side with the evidence and the score, a check box each, in the
// order given (the doubtful first). "Importer" (the default) applies the
// checked pairs, "Annuler" and Escape write nothing; "Copier" puts the
// whole list on the clipboard.
class PairReview : public QDialog {
  Q_OBJECT

 public:
  PairReview(const std::string& caption, const std::string& intro,
             const std::vector<ReportingMeans::PairToReview>& pairs,
             QWidget* parent);

  QTableWidget* table() const { return table_; }
  QPushButton* importButton() const { return import_; }
  QPushButton* copyButton() const { return copy_; }

  // The checks as they stand.
  std::vector<bool> checked() const;
  // The list as text, one pair per line, the checks as [x] and [ ].
  QString text() const;

  // Shows the review and waits: the checks, or nothing for "Annuler".
  static std::optional<std::vector<bool>> ask(
      const std::string& caption, const std::string& intro,
      const std::vector<ReportingMeans::PairToReview>& pairs, QWidget* parent);

 private:
  QTableWidget* table_;
  QPushButton* import_;
  QPushButton* copy_;
  std::vector<ReportingMeans::PairToReview> pairs_;
};
