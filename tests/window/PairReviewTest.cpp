// The review of the pairs an import that merges would link: the checks the
// user leaves are what "Importer" gives back; "Annuler" gives nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "window/PairReview.h"

namespace {

// The proposed checks differ, false for the pair scored 62 and true for the one scored 100, so a
// test can tell the user's choice from the proposal.
const std::vector<ReportingMeans::PairToReview> kPairs = {
    {15, 115, 62, "à vérifier", false, "BOWES LYON Elizabeth, femme",
     "BOWES-LYON Elizabeth, femme", "nom, prénoms"},
    {10, 110, 100, "sûre", true, "DURAND Pierre, homme, né en 1820",
     "DURAND Pierre, homme, né en 1820", "nom, prénoms, naissance"},
};

// Acts in the review once it is up, as the user would.
void whenShown(std::function<void(PairReview*)> act) {
  // On the heap, since the polling must outlive this call: it is set up before ask(), which
  // returns only once the review is closed.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* review = qobject_cast<PairReview*>(top);
          review && review->isVisible()) {
        // Stopped before acting, so that no later tick acts twice; deleteLater() because the timer
        // is still emitting the signal that runs this lambda.
        poll->stop();
        poll->deleteLater();
        act(review);
        return;
      }
  });
  poll->start(20);
}

TEST(PairReview, GivesBackTheChecksTheUserLeaves) {
  whenShown([](PairReview* review) {
    QTableWidget* table = review->table();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(table->item(1, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(table->item(0, 2)->text().toStdString(),
              "n° 15 BOWES LYON Elizabeth, femme");
    // Both checks are flipped, from {false, true} to {true, false}: handing back the proposal
    // unchanged would fail below.
    table->item(0, 0)->setCheckState(Qt::Checked);
    table->item(1, 0)->setCheckState(Qt::Unchecked);
    review->copyButton()->click();
    // The copy follows the checks as they stand now, hence "[x]" for the pair proposed unchecked.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "[x] n° 15 BOWES LYON Elizabeth, femme ; n° 115 BOWES-LYON "
              "Elizabeth, femme — à vérifier 62 (nom, prénoms)\n[ ] n° 10 "
              "DURAND Pierre, homme, né en 1820 ; n° 110 DURAND Pierre, "
              "homme, né en 1820 — sûre 100 (nom, prénoms, naissance)");
    review->importButton()->click();
  });
  EXPECT_EQ(PairReview::ask("Fusion des personnes déjà présentes", "", kPairs,
                            nullptr),
            (std::optional<std::vector<bool>>{{true, false}}));

  // Dismissing gives nullopt, which a caller can tell from a vector with every pair unchecked.
  whenShown([](PairReview* review) { review->reject(); });
  EXPECT_EQ(PairReview::ask("Fusion des personnes déjà présentes", "", kPairs,
                            nullptr),
            std::nullopt);
}

}  // namespace
