#pragma once

#include <QString>
#include <vector>

class QProgressBar;
class QPushButton;
class QWidget;

// What the reporting means need of the window they speak through: the
// status line, the progress bar beside it, the five buttons of the busy
// lock, "Arrêter", and a parent for their dialogs.
class ReportingWindow {
 public:
  virtual ~ReportingWindow() = default;

  virtual QWidget* dialogParent() = 0;
  virtual void setStatusText(const QString& text) = 0;
  virtual QProgressBar* progressBar() const = 0;
  // The five buttons of the busy lock, in its order.
  virtual std::vector<QPushButton*> busyButtons() const = 0;
  // "Arrêter": shown and enabled while a command offers the stop.
  virtual QPushButton* stopButton() const = 0;
  // Shows what the window still holds back for a human rate (the
  // optimisation's progress lines).
  virtual void flushProgress() = 0;
};
