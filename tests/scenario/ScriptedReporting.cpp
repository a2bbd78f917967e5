/*
 * Stands in for the window's dialogs while commands run: each dialog call prints its text and
 * returns at once, with a result taken from the front of a queue of answers. Status texts are
 * printed immediately but reach the window through showStatus(), at a limited rate, and dialogs
 * call it first so that the window is up to date when they are answered. Acts to play inside a
 * command wait in a second queue, which statusLine(), progress() and stoppable() each try to
 * advance. Acts are queued before the command starts, and endActsDuringCommand() drops what
 * remains.
 */
#include "ScriptedReporting.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <utility>

#include "window/QtReporting.h"
#include "window/ReportingWindow.h"

namespace scenario {

bool ScriptedReporting::takeFailure() {
  const bool failed = failed_;
  failed_ = false;
  return failed;
}

void ScriptedReporting::actDuringCommand(const std::string& statusPrefix,
                                         bool whenStoppable,
                                         std::function<void()> act) {
  // An earlier command may have left the flag set, which would make an act with an empty prefix
  // due before this command's bar has moved. Only the first act queued resets it, as the later
  // ones belong to the same command.
  if (acts_.empty()) progressed_ = false;
  acts_.push_back({statusPrefix, whenStoppable, std::move(act)});
}

// Acts that never came due are dropped here, or they would fire in the next command.
void ScriptedReporting::endActsDuringCommand() {
  acts_.clear();
  progressed_ = false;
}

bool ScriptedReporting::clickStop() {
  QPushButton* button = window_ ? window_->stopButton() : nullptr;
  // The stop must be offered by the command and its button usable in the window; a false return
  // prints nothing.
  if (!offered_ || !button || !button->isVisible() || !button->isEnabled())
    return false;
  // As the user's click, which the window takes between two steps of the
  // command.
  out_ << "click: Arrêter\n";
  button->click();
  return true;
}

void ScriptedReporting::actIfDue() {
  // An act that lets events through may see the command report again: the
  // acts after it wait for its end.
  if (acting_) return;
  // Strictly in queue order: an act that is not due holds back those behind it, even if their own
  // status line has already been seen. One call may run several acts in a row.
  while (!acts_.empty()) {
    const Act& next = acts_.front();
    if (next.whenStoppable && !offered_) return;
    if (next.statusPrefix.empty() ? !progressed_ : !next.statusSeen) return;
    // Copied out because `next` refers to the queue's front, which pop_front() destroys. The act
    // is removed before it runs, so it cannot run twice.
    const std::function<void()> act = next.act;
    acts_.pop_front();
    acting_ = true;
    act();
    acting_ = false;
  }
}

void ScriptedReporting::stoppable(bool on) {
  offered_ = on;
  if (on) actIfDue();
}

void ScriptedReporting::statusLine(const std::string& text) {
  out_ << "status: " << printable(text) << '\n';
  // Every waiting act is marked, not just the front one: the status it waits for may pass while an
  // earlier act still blocks it, and would not be seen again. A text shorter than the prefix does
  // not match.
  for (Act& waiting : acts_)
    if (!waiting.statusPrefix.empty() &&
        text.compare(0, waiting.statusPrefix.size(), waiting.statusPrefix) == 0)
      waiting.statusSeen = true;
  // Every line printed, but shown at the window's own rate: a run through
  // the player costs what it costs in the window.
  status_ = text;
  statusPending_ = true;
  // The flag stays set until processPendingMessages() clears it, so a new stage gets both its text
  // and its repaint without waiting for the interval.
  if (stage_.changesTo(text)) newStage_ = true;
  if (newStage_ || !statusShown_.isValid() ||
      statusShown_.elapsed() >= QtReporting::kRepaintInterval)
    showStatus();
  actIfDue();
}

void ScriptedReporting::showStatus() {
  // With nothing new to show, the call leaves the timer alone, so callers may call it freely.
  if (!statusPending_) return;
  statusPending_ = false;
  statusShown_.start();
  if (window_) window_->setStatusText(QString::fromStdString(status_));
}

void ScriptedReporting::messageBox(const std::string& text,
                                   const std::string& detail) {
  showStatus();
  out_ << "message: " << printable(text) << '\n';
  if (!detail.empty()) out_ << "detail: " << printable(detail) << '\n';
}

// Only the front answer is tried. One that does not fit stays in front and is offered to the next
// dialog; `answer` is then untouched, so the caller's preset result stands.
template <typename Fits>
bool ScriptedReporting::takeAnswer(Fits fits, const char* dialog,
                                   Answer& answer) {
  if (!answers_.empty() && fits(answers_.front())) {
    answer = answers_.front();
    answers_.pop_front();
    return true;
  }
  diagnostics_ << "importation-scenario: " << dialog << " with no "
               << (answers_.empty() ? "queued" : "fitting")
               << " answer: cancelled\n";
  failed_ = true;
  return false;
}

int ScriptedReporting::question(const std::string& caption,
                                const std::string& message,
                                const std::vector<std::string>& buttons,
                                int byDefault, int onEscape) {
  showStatus();
  Answer answer;
  // Stands when no answer fits: the dialog ends as if Escape had been pressed.
  int pressed = onEscape;
  // A button's text becomes its index: with the buttons "Poursuivre" and "Annuler", the answer
  // "Annuler" returns 1. The lambda has already checked that the text is among them, so the second
  // search cannot fail.
  if (takeAnswer(
          [&buttons](const Answer& a) {
            return a.kind == Answer::Kind::Enter ||
                   (a.kind == Answer::Kind::Button &&
                    std::find(buttons.begin(), buttons.end(), a.text) !=
                        buttons.end());
          },
          "question", answer))
    pressed = answer.kind == Answer::Kind::Enter
                  ? byDefault
                  : static_cast<int>(
                        std::find(buttons.begin(), buttons.end(), answer.text) -
                        buttons.begin());
  // `onEscape` may lie outside the list of buttons, hence the range check before indexing.
  out_ << "confirm: " << printable(caption) << " | " << printable(message)
       << " -> "
       << (pressed >= 0 && pressed < static_cast<int>(buttons.size())
               ? buttons[static_cast<std::size_t>(pressed)]
               : std::string("(fermée)"))
       << '\n';
  return pressed;
}

std::optional<std::vector<bool>> ScriptedReporting::reviewPairs(
    const std::string& caption, const std::string& intro,
    const std::vector<PairToReview>& pairs) {
  showStatus();
  std::vector<bool> checked;
  for (const PairToReview& pair : pairs) {
    out_ << "pair: " << pair.origin << " -> " << pair.destination << " | "
         << pair.score << " | " << (pair.checked ? "[x]" : "[ ]") << '\n'
         << "pair:   " << pair.origin << " " << printable(pair.originText)
         << '\n'
         << "pair:   " << pair.destination << " "
         << printable(pair.destinationText) << '\n';
    checked.push_back(pair.checked);
  }
  // Consumes the box changes up to the first answer of another kind, which is left to close the
  // review. They apply in order, so the last one for a key wins.
  while (!answers_.empty() &&
         (answers_.front().kind == Answer::Kind::Check ||
          answers_.front().kind == Answer::Kind::Uncheck)) {
    const Answer box = answers_.front();
    answers_.pop_front();
    bool found = false;
    // The search goes on after a match, so every pair sharing that origin changes. Keys are
    // compared as text: "7" matches origin 7, "07" does not.
    for (std::size_t i = 0; i < pairs.size(); ++i)
      if (std::to_string(pairs[i].origin) == box.text) {
        checked[i] = box.kind == Answer::Kind::Check;
        found = true;
      }
    // An unknown key marks the run as failed, but the review goes on.
    if (!found) {
      diagnostics_ << "importation-scenario: no pair of origin " << box.text
                   << " in the review\n";
      failed_ = true;
    }
  }
  Answer answer;
  const bool answered = takeAnswer(
      [](const Answer& a) {
        return a.kind == Answer::Kind::Enter ||
               (a.kind == Answer::Kind::Button &&
                (a.text == "Importer" || a.text == "Annuler"));
      },
      "review", answer);
  // Enter counts as "Importer" here, whereas a missing answer refuses the review.
  const bool accepted = answered && (answer.kind == Answer::Kind::Enter ||
                                     answer.text == "Importer");
  out_ << "confirm: " << printable(caption) << " | " << printable(intro)
       << " -> " << (accepted ? "Importer" : "Annuler") << '\n';
  if (!accepted) return std::nullopt;
  return checked;
}

std::optional<std::size_t> ScriptedReporting::choose(
    const std::string& caption, const std::vector<std::string>& lines) {
  showStatus();
  Answer answer;
  std::optional<std::size_t> chosen;
  // "Annuler" is a fitting answer that picks nothing, so it does not mark the run as failed.
  if (takeAnswer([](const Answer& a) { return a.kind == Answer::Kind::Choice; },
                 "list", answer) &&
      answer.text != "Annuler") {
    // The first line that starts with the text chosen, or else the first
    // that holds it (a run by its number).
    auto at = std::find_if(
        lines.begin(), lines.end(), [&answer](const std::string& line) {
          return line.compare(0, answer.text.size(), answer.text) == 0;
        });
    // For the text "12" and the lines "Run 12" and "12 Famille", the first search returns index 1;
    // "Run 12" would be picked only if no line started with "12".
    if (at == lines.end())
      at = std::find_if(lines.begin(), lines.end(),
                        [&answer](const std::string& line) {
                          return line.find(answer.text) != std::string::npos;
                        });
    if (at != lines.end())
      chosen = static_cast<std::size_t>(at - lines.begin());
    else {
      diagnostics_ << "importation-scenario: the list has no line \""
                   << answer.text << "\": cancelled\n";
      failed_ = true;
    }
  }
  out_ << "choice: " << printable(caption) << " | ";
  for (std::size_t i = 0; i < lines.size(); ++i)
    out_ << (i > 0 ? " || " : "") << printable(lines[i]);
  out_ << " -> " << (chosen ? printable(lines[*chosen]) : "Annuler") << '\n';
  return chosen;
}

std::optional<std::string> ScriptedReporting::inputBox(
    const std::string& caption, const std::string& prompt,
    const std::string& defaultText) {
  showStatus();
  Answer answer;
  const bool answered = takeAnswer(
      [](const Answer& a) {
        return a.kind == Answer::Kind::Ok || a.kind == Answer::Kind::Cancel;
      },
      "input box", answer);
  out_ << "input: " << printable(caption) << " | " << printable(prompt) << " | "
       << printable(defaultText) << " -> ";
  // A missing answer prints the same "Cancel" as a scripted one; only the diagnostics and the
  // failure flag tell them apart.
  if (!answered || answer.kind != Answer::Kind::Ok) {
    out_ << "Cancel\n";
    return std::nullopt;
  }
  out_ << "OK " << printable(answer.text) << '\n';
  return answer.text;
}

void ScriptedReporting::processPendingMessages() {
  // What was printed reaches a reader while a command runs, not only once it
  // has returned; the window repaints; both at a human rate, as the window
  // does, not once per row.
  if (!newStage_ && eventsProcessed_.isValid() &&
      eventsProcessed_.elapsed() < QtReporting::kRepaintInterval &&
      !signals_.signalWaiting())
    return;
  // Cleared, and the timer restarted, before events are processed: a stage that begins during them
  // keeps its flag, and a nested call is held to the interval.
  newStage_ = false;
  eventsProcessed_.start();
  out_.flush();
  showStatus();
  QCoreApplication::processEvents();
}

void ScriptedReporting::busyLock(bool on) {
  busy_ = on;
  if (window_)
    for (QPushButton* button : window_->busyButtons()) button->setEnabled(!on);
}

void ScriptedReporting::errorReport(const std::string& text) {
  showStatus();
  out_ << "error: " << printable(text) << '\n';
}

void ScriptedReporting::progress(int percent, int secondsLeft) {
  if (window_) {
    // The window's bar, drawn when pending messages are processed.
    QProgressBar* bar = window_->progressBar();
    const QString text = QtReporting::progressText(secondsLeft);
    // Value and format are set only when they differ, which spares the bar needless updates when
    // progress is reported often.
    if (bar->value() != percent) bar->setValue(percent);
    if (bar->format() != text) bar->setFormat(text);
    if (bar->isHidden()) bar->show();
  }
  // Successive calls with 3, 3 and 4 print two lines.
  if (percent != shownPercent_) {
    shownPercent_ = percent;
    out_ << "progress: " << percent << '\n';
  }
  // Its first step: the bar past 0 %.
  if (percent > 0) progressed_ = true;
  actIfDue();
}

void ScriptedReporting::hideProgress() {
  // No real percentage equals -1, so the next command's first value is printed even if it repeats
  // the last one shown.
  shownPercent_ = -1;
  if (window_) window_->progressBar()->hide();
}

void ScriptedReporting::showReport(const std::string&,
                                   const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    out_ << "report: " << printable(line) << '\n';
}

}  // namespace scenario
