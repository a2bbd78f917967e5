#include "ScriptedReporting.h"

#include <QCoreApplication>
#include <QPushButton>
#include <algorithm>

#include "window/ReportingWindow.h"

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
  Answer answer;
  int pressed = onEscape;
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
  out_ << "confirm: " << printable(caption) << " | " << printable(message)
       << " -> "
       << (pressed >= 0 && pressed < static_cast<int>(buttons.size())
               ? buttons[static_cast<std::size_t>(pressed)]
               : std::string("(fermée)"))
       << '\n';
  return pressed;
}

std::optional<std::size_t> ScriptedReporting::choose(
    const std::string& caption, const std::vector<std::string>& lines) {
  Answer answer;
  std::optional<std::size_t> chosen;
  if (takeAnswer([](const Answer& a) { return a.kind == Answer::Kind::Choice; },
                 "list", answer) &&
      answer.text != "Annuler") {
    // The first line that starts with the text chosen, or else the first
    // that holds it (a run by its number).
    auto at = std::find_if(
        lines.begin(), lines.end(), [&answer](const std::string& line) {
          return line.compare(0, answer.text.size(), answer.text) == 0;
        });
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
  Answer answer;
  const bool answered = takeAnswer(
      [](const Answer& a) {
        return a.kind == Answer::Kind::Ok || a.kind == Answer::Kind::Cancel;
      },
      "input box", answer);
  out_ << "input: " << printable(caption) << " | " << printable(prompt) << " | "
       << printable(defaultText) << " -> ";
  if (!answered || answer.kind != Answer::Kind::Ok) {
    out_ << "Cancel\n";
    return std::nullopt;
  }
  out_ << "OK " << printable(answer.text) << '\n';
  return answer.text;
}

void ScriptedReporting::processPendingMessages() {
  // What was printed reaches a reader while a command runs, not only once it
  // has returned; at a human rate, not once per row.
  const auto now = std::chrono::steady_clock::now();
  if (now - flushed_ >= std::chrono::milliseconds(40)) {
    flushed_ = now;
    out_.flush();
  }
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
