#pragma once

// The reporting means of the tests and benches that run commands in-process:
// it records what a command shows and answers its dialogs from queues, as a
// user would, without showing anything.

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ReportingMeans.h"

namespace testsupport {

class RecordingReporting : public ReportingMeans {
 public:
  // In order: "status: …", "message: …", "error: …", "hourglass on|off",
  // "busy on|off".
  std::vector<std::string> lines;
  std::string status;                 // the last status line
  std::vector<std::string> messages;  // the texts of messages and errors
  bool hourglassOn = false;
  bool busyOn = false;
  int busyTaken = 0;  // how many times the busy lock was taken

  // The answers to the next questions (true: the first button, as
  // "Poursuivre"; false: the one Escape takes) and input boxes (nullopt:
  // cancelled). Without an answer a box is escaped; a list is always
  // cancelled.
  std::deque<bool> confirms;
  std::deque<std::optional<std::string>> inputs;
  // Runs once inside the next message box, as a user would act while the
  // box is up.
  std::function<void()> duringMessage;

  void statusLine(const std::string& text) override {
    status = text;
    lines.push_back("status: " + text);
  }
  void messageBox(const std::string& text, const std::string&) override {
    messages.push_back(text);
    lines.push_back("message: " + text);
    if (duringMessage) std::exchange(duringMessage, {})();
  }
  int question(const std::string&, const std::string&,
               const std::vector<std::string>&, int, int onEscape) override {
    if (confirms.empty()) return onEscape;
    const bool answer = confirms.front();
    confirms.pop_front();
    return answer ? 0 : onEscape;
  }
  std::optional<std::size_t> choose(const std::string&,
                                    const std::vector<std::string>&) override {
    return std::nullopt;
  }
  std::optional<std::string> inputBox(const std::string&, const std::string&,
                                      const std::string&) override {
    if (inputs.empty()) return std::nullopt;
    auto answer = std::move(inputs.front());
    inputs.pop_front();
    return answer;
  }
  void hourglass(bool on) override {
    hourglassOn = on;
    lines.push_back(on ? "hourglass on" : "hourglass off");
  }
  void processPendingMessages() override {}
  void busyLock(bool on) override {
    if (on) ++busyTaken;
    busyOn = on;
    lines.push_back(on ? "busy on" : "busy off");
  }
  void errorReport(const std::string& text) override {
    messages.push_back(text);
    lines.push_back("error: " + text);
  }
  void progress(int, int) override {}
  void hideProgress() override {}
  void showReport(const std::string&,
                  const std::vector<std::string>&) override {}
};

}  // namespace testsupport
