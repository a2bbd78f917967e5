#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The means every command uses to speak to the user. Texts are UTF-8; a line
// break inside a message is "\r\n". The real window implements them with Qt,
// the scenario player with a script.
class ReportingMeans {
 public:
  // Which button of a confirmation dialog Enter takes.
  enum class Default { Proceed, Cancel };

  virtual ~ReportingMeans() = default;

  // Replaces the status line.
  virtual void statusLine(const std::string& text) = 0;
  // The status line of one row of a long run: `prefix`, the row's number in
  // decimal, " en cours...". A means that shows it at a human rate need not
  // build the text of every row.
  virtual void rowStatus(const std::string& prefix, int number) {
    statusLine(prefix + std::to_string(number) + " en cours...");
  }
  // Modal box with one OK button. A detail, when not empty, is the box's
  // detailed text, shown on demand (the system's own reason for a failure).
  virtual void messageBox(const std::string& text,
                          const std::string& detail) = 0;
  void messageBox(const std::string& text) { messageBox(text, {}); }
  // Warning box with buttons of its own, left to right: the index of the
  // one pressed. Enter takes `byDefault`; Escape, and any other way of
  // closing the box, `onEscape`.
  virtual int question(const std::string& caption, const std::string& message,
                       const std::vector<std::string>& buttons, int byDefault,
                       int onEscape) = 0;
  // Warning box with "Poursuivre" (true) and "Annuler" (escape, false); any
  // other way of closing it is false. Enter takes `byDefault`.
  bool confirm(const std::string& caption, const std::string& message,
               Default byDefault) {
    return question(caption, message, {"Poursuivre", "Annuler"},
                    byDefault == Default::Proceed ? 0 : 1, 1) == 0;
  }
  bool confirm(const std::string& caption, const std::string& message) {
    return confirm(caption, message, Default::Proceed);
  }
  // A list to pick one line from, the first line selected: the index of the
  // line chosen, nothing when the user says "Annuler" (or closes the box).
  virtual std::optional<std::size_t> choose(
      const std::string& caption, const std::vector<std::string>& lines) = 0;
  // One-line input filled with the default; nullopt when cancelled.
  virtual std::optional<std::string> inputBox(
      const std::string& caption, const std::string& prompt,
      const std::string& defaultText) = 0;
  // Application-wide hourglass cursor, or the default cursor.
  virtual void hourglass(bool on) = 0;
  // Lets the event loop handle pending window messages.
  virtual void processPendingMessages() = 0;
  // Disables (on) or enables the five buttons, in the fixed order.
  virtual void busyLock(bool on) = 0;
  // The report of an error that a command did not catch.
  virtual void errorReport(const std::string& text) = 0;

  // A command the user may stop begins (on) or ends: meanwhile "Arrêter"
  // and Escape ask it to stop. Not nested: a command offers the stop once,
  // and a command it starts afterwards (a take-back after an import) offers
  // it again once the first has stopped offering it. A means that cannot
  // stop a command ignores it.
  virtual void stoppable(bool on) { (void)on; }
  // Whether the user asked the command that offers the stop to stop, asked
  // on the window's thread at each of its steps (core/Stopping.h); false
  // when no command offers it. Answered from what the means already knows:
  // it takes no input itself.
  virtual bool stopRequested() { return false; }

  // The progress bar of a long command beside the status line, shown from
  // the first call: a whole percentage, and the seconds left once they can
  // be estimated (negative until then). Shown at a human rate.
  virtual void progress(int percent, int secondsLeft) = 0;
  // Hides the progress bar (nothing when it is not shown).
  virtual void hideProgress() = 0;

  // One pair of people an import that merges would link, as the review
  // shows it.
  struct PairToReview {
    int origin = 0;          // CLE_FICHE of the origin person
    int destination = 0;     // CLE_FICHE of the destination person
    int score = 0;           // 0-100
    std::string confidence;  // "certaine", "sûre", "à vérifier"
    bool checked = false;
    std::string originText, destinationText;  // each person on one line
    std::string evidence;                     // what agrees, in words
  };
  // The review of the pairs, in the order given (the doubtful first), each
  // with its check box: the checks as they are when the user presses
  // "Importer"; nothing for "Annuler", Escape or any other way of closing.
  // A means that cannot show it writes nothing.
  virtual std::optional<std::vector<bool>> reviewPairs(
      const std::string& caption, const std::string& intro,
      const std::vector<PairToReview>& pairs) {
    (void)caption;
    (void)intro;
    (void)pairs;
    return std::nullopt;
  }

  // A text the user reads at leisure and can copy, in a window of its own
  // that does not block the program (the import report).
  virtual void showReport(const std::string& title,
                          const std::vector<std::string>& lines) = 0;
};
