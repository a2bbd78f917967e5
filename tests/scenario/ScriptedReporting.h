#pragma once

#include <QElapsedTimer>
#include <deque>
#include <functional>
#include <ostream>
#include <string>

#include "Script.h"
#include "core/ReportingMeans.h"
#include "window/QtReporting.h"
#include "window/ReportingWindow.h"
#include "window/TerminationSignals.h"

namespace scenario {

// The reporting means of the scenario player: prints every status text
// (while the window shows them at its own rate, as its own means do), every
// message (its detail on the next line), question (as
// "confirm:", with the button pressed), list, input box, error report,
// change of the progress bar's percentage and line of a report, and answers
// dialogs from the queue of the script's "answer" and "choose" lines. A
// dialog with no fitting answer is cancelled and marks the run as failed.
// It clicks "Arrêter" or takes a screenshot in the middle of a command when
// the script says so ("click: Arrêter" tells when).
class ScriptedReporting : public ReportingMeans {
 public:
  ScriptedReporting(std::ostream& out, std::ostream& diagnostics)
      : out_(out), diagnostics_(diagnostics) {}

  // The window whose status line follows and whose five buttons the busy
  // lock disables (optional).
  void setWindow(ReportingWindow* window) { window_ = window; }

  void queueAnswer(const Answer& answer) { answers_.push_back(answer); }

  // A line of the script played inside the command about to run ("click
  // Arrêter", "screenshot FILE after PREFIX"): `act` runs once that command
  // has shown a status line that starts with `statusPrefix` or, when it is
  // empty, once its progress bar has passed 0 %; with `whenStoppable`, only
  // while the command offers the stop. Each line waits for the one before
  // it; endActsDuringCommand() ends the waits.
  void actDuringCommand(const std::string& statusPrefix, bool whenStoppable,
                        std::function<void()> act);
  void endActsDuringCommand();
  // "Arrêter" clicked as by the user ("click: Arrêter" printed); false when
  // the window does not offer it.
  bool clickStop();
  std::size_t queuedAnswers() const { return answers_.size(); }
  // True once a dialog came without a fitting answer; cleared by the call.
  bool takeFailure();

  bool hourglassOn() const { return hourglass_; }
  // The last status text reaches the window now.
  void showStatus();
  bool busyOn() const { return busy_; }

  void statusLine(const std::string& text) override;
  void messageBox(const std::string& text, const std::string& detail) override;
  int question(const std::string& caption, const std::string& message,
               const std::vector<std::string>& buttons, int byDefault,
               int onEscape) override;
  std::optional<std::size_t> choose(
      const std::string& caption,
      const std::vector<std::string>& lines) override;
  std::optional<std::string> inputBox(const std::string& caption,
                                      const std::string& prompt,
                                      const std::string& defaultText) override;
  void hourglass(bool on) override { hourglass_ = on; }
  void processPendingMessages() override;
  void busyLock(bool on) override;
  void errorReport(const std::string& text) override;
  void stoppable(bool on) override;
  void progress(int percent, int secondsLeft) override;
  void hideProgress() override;
  void showReport(const std::string& title,
                  const std::vector<std::string>& lines) override;
  // Prints each pair ("pair: ORIGIN -> DESTINATION | SCORE | [x]", then the
  // two people), takes the queued "check" and "uncheck" lines, then the
  // answer that closes the review ("Importer", Enter, "Annuler").
  std::optional<std::vector<bool>> reviewPairs(
      const std::string& caption, const std::string& intro,
      const std::vector<PairToReview>& pairs) override;

 private:
  // The next answer when `fits` takes it; otherwise a failure, and the
  // answer is left queued for nothing.
  template <typename Fits>
  bool takeAnswer(Fits fits, const char* dialog, Answer& answer);
  // Runs the acts whose moment has come, in their order.
  void actIfDue();

  std::ostream& out_;
  std::ostream& diagnostics_;
  ReportingWindow* window_ = nullptr;
  int shownPercent_ = -1;  // none while the bar is hidden
  std::deque<Answer> answers_;
  std::string status_;  // the last status text, shown or not yet
  bool statusPending_ = false;
  QElapsedTimer statusShown_;
  QElapsedTimer eventsProcessed_;
  StageOfStatus stage_;  // a new stage is shown and painted at once
  bool newStage_ = false;
  terminationsignals::Watch signals_;
  bool failed_ = false;
  // The lines played inside the command, waiting for their moment.
  struct Act {
    std::string statusPrefix;  // empty: the first step of the bar
    bool whenStoppable = false;
    std::function<void()> act;
    bool statusSeen = false;
  };
  std::deque<Act> acts_;
  bool acting_ = false;      // an act runs (a screenshot lets events through)
  bool offered_ = false;     // the command offers the stop
  bool progressed_ = false;  // its bar has passed 0 %
  bool hourglass_ = false;
  bool busy_ = false;
};

}  // namespace scenario
