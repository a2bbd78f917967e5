/*
 * Turns the age of the oldest server call into a status line counting seconds, then into a
 * question, and throws once the user gives up. It relies on being called repeatedly during the
 * wait.
 */
#include "core/StallWatch.h"

#include <string>
#include <utility>

#include "database/CallWatch.h"
#include "database/Error.h"

StallWatch::StallWatch(ReportingMeans& report,
                       std::function<void()> restoreStatus)
    : report_(report), restoreStatus_(std::move(restoreStatus)) {}

void StallWatch::check() {
  // A check() made while the question is open returns here, so no second box appears.
  if (asking_) return;
  const auto silence = database::oldestCallWaiting();
  if (silence < limit_) {
    if (shownSeconds_ >= 0) restoreStatus_();
    shownSeconds_ = -1;
    nextQuestion_ = limit_;
    return;
  }
  const long long seconds =
      std::chrono::duration_cast<std::chrono::seconds>(silence).count();
  if (seconds != shownSeconds_) {
    shownSeconds_ = seconds;
    report_.statusLine("Le serveur ne répond plus depuis " +
                       std::to_string(seconds) + " s...");
  }
  // With a 30 s limit, "Attendre" pressed at 42 s of silence brings the next question at 72 s.
  if (silence < nextQuestion_) return;
  asking_ = true;
  const int answer = report_.question(
      "Serveur injoignable",
      "ATTENTION\r\nLe serveur Firebird ne répond plus.\r\nAbandonner la "
      "commande ?",
      {"Attendre", "Abandonner"}, 0, 0);
  asking_ = false;
  if (answer == 1) {
    database::giveUpConnections();
    throw database::ServerNotAnswering();
  }
  // "Attendre": asked again after as long a silence.
  nextQuestion_ = database::oldestCallWaiting() + limit_;
}
