#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <string>

#include "core/ReportingMeans.h"
#include "window/ReportingWindow.h"
#include "window/TerminationSignals.h"

// The reporting means of the real window. The status line and the pending
// messages run at a human rate: a stage that reports every row repaints the
// window every 40 ms or so, never once per row, and the latest text always
// shows (a short timer puts it up once the command returns to the event
// loop). A text that differs from the shown one by more than its digits (a
// new stage, not the next row) is shown and painted at once, so that it is
// on screen during a long statement that follows it.
// Tells the status text of a new stage from the next row of the same one:
// the text without its digits changes.
class StageOfStatus {
 public:
  bool changesTo(const std::string& text);

 private:
  std::string shape_;  // the last stage's text without its digits
};

class QtReporting : public ReportingMeans {
 public:
  // Shortest time between two real repaints, in milliseconds.
  static constexpr int kRepaintInterval = 40;

  explicit QtReporting(ReportingWindow& window);
  ~QtReporting() override;

  void statusLine(const std::string& text) override;
  void rowStatus(const std::string& prefix, int number) override;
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
  void hourglass(bool on) override;
  void processPendingMessages() override;
  void busyLock(bool on) override;
  void errorReport(const std::string& text) override;
  void progress(int percent, int secondsLeft) override;
  void hideProgress() override;
  void showReport(const std::string& title,
                  const std::vector<std::string>& lines) override;
  std::optional<std::vector<bool>> reviewPairs(
      const std::string& caption, const std::string& intro,
      const std::vector<PairToReview>& pairs) override;

  // The text of the progress bar: the percentage, then the time left.
  static QString progressText(int secondsLeft);

 private:
  void showStatus();

  ReportingWindow& window_;
  int shownPercent_ = -1;
  QString shownProgressText_;
  std::string status_;
  bool statusDirty_ = false;
  // A row's status waiting to be shown: its text is made when shown.
  std::string rowPrefix_;
  int rowNumber_ = -1;
  StageOfStatus stage_;
  bool newStage_ = false;
  terminationsignals::Watch signals_;  // a signal is taken between repaints
  QElapsedTimer statusShown_;
  QElapsedTimer eventsProcessed_;
  QTimer statusTimer_;
  bool hourglass_ = false;
};

// Installs Qt's own French texts ("Annuler", "Oui", the file dialog...).
// Returns false when the translation file is missing.
bool installFrenchTranslations();

// A text of the commands ("\r\n" line breaks) as a Qt text.
QString toDisplayText(const std::string& text);
