#include "ScriptedReporting.h"

#include <QCoreApplication>
#include <QPushButton>

#include "ReportingWindow.h"

namespace scenario {

bool ScriptedReporting::takeFailure() {
  const bool failed = failed_;
  failed_ = false;
  return failed;
}

void ScriptedReporting::statusLine(const std::string& text) {
  out_ << "status: " << printable(text) << '\n';
  if (window_) window_->setStatusText(QString::fromStdString(text));
}

void ScriptedReporting::messageBox(const std::string& text,
                                   const std::string& detail) {
  out_ << "message: " << printable(text) << '\n';
  if (!detail.empty()) out_ << "detail: " << printable(detail) << '\n';
}

bool ScriptedReporting::takeAnswer(Answer::Kind yes, Answer::Kind no,
                                   const char* dialog, Answer& answer) {
  if (!answers_.empty() &&
      (answers_.front().kind == yes || answers_.front().kind == no)) {
    answer = answers_.front();
    answers_.pop_front();
    return true;
  }
  diagnostics_ << "importation-scenario: " << dialog << " with no "
               << (answers_.empty() ? "queued" : "fitting")
               << " answer: cancelled\n";
  failed_ = true;
  answer = Answer{no, ""};
  return false;
}

bool ScriptedReporting::confirm(const std::string& caption,
                                const std::string& message, Default) {
  Answer answer;
  takeAnswer(Answer::Kind::Proceed, Answer::Kind::Abandon, "confirmation",
             answer);
  const bool proceed = answer.kind == Answer::Kind::Proceed;
  out_ << "confirm: " << printable(caption) << " | " << printable(message)
       << " -> " << (proceed ? "Poursuivre" : "Annuler") << '\n';
  return proceed;
}

std::optional<std::string> ScriptedReporting::inputBox(
    const std::string& caption, const std::string& prompt,
    const std::string& defaultText) {
  Answer answer;
  takeAnswer(Answer::Kind::Ok, Answer::Kind::Cancel, "input box", answer);
  out_ << "input: " << printable(caption) << " | " << printable(prompt) << " | "
       << printable(defaultText) << " -> ";
  if (answer.kind != Answer::Kind::Ok) {
    out_ << "Cancel\n";
    return std::nullopt;
  }
  out_ << "OK " << printable(answer.text) << '\n';
  return answer.text;
}

void ScriptedReporting::processPendingMessages() {
  QCoreApplication::processEvents();
}

void ScriptedReporting::busyLock(bool on) {
  busy_ = on;
  if (window_)
    for (QPushButton* button : window_->busyButtons()) button->setEnabled(!on);
}

void ScriptedReporting::errorReport(const std::string& text) {
  out_ << "error: " << printable(text) << '\n';
}

void ScriptedReporting::progress(int percent, int) {
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  out_ << "progress: " << percent << '\n';
}

void ScriptedReporting::hideProgress() { shownPercent_ = -1; }

void ScriptedReporting::showReport(const std::string&,
                                   const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    out_ << "report: " << printable(line) << '\n';
}

}  // namespace scenario
