#pragma once

#include <optional>
#include <string>

// The means every command uses to speak to the user. Texts are UTF-8; a line
// break inside a message is "\r\n". The real window implements them with Qt,
// the scenario player with a script.
class ReportingMeans {
 public:
  virtual ~ReportingMeans() = default;

  // Replaces the status line.
  virtual void statusLine(const std::string& text) = 0;
  // Modal box with one OK button.
  virtual void messageBox(const std::string& text) = 0;
  // Warning box with "Poursuivre" (default, true) and "Annuler" (escape,
  // false); any other way of closing it is false.
  virtual bool confirm(const std::string& caption,
                       const std::string& message) = 0;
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
};
