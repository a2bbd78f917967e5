#pragma once

// The window's adapters between its widgets and what the commands see: one
// side's view, the result memo, and the reporting means that remembers what
// a command left on. Private to the window.

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/ReportingMeans.h"
#include "core/SideView.h"
#include "window/F_Main.h"
#include "window/FileNameEdit.h"
#include "window/GridModel.h"
#include "window/QtReporting.h"

// The property in which a label fitted to its text keeps its design box.
inline constexpr const char* kDesignGeometry = "designGeometry";

// Sizes a label of the design to its text: wider than its box, it widens on
// both sides about the same centre, never below its design width (fonts
// differ from one desktop to another).
void fitLabel(QLabel* label);
// Sets a label's text and fits the label to it.
void setGrowingLabel(QLabel* label, const std::string& text);

// What the connect and browse logic sees of one side: the edit, the labels,
// the folder list and the grid.
class TFMain::SideAdapter : public SideView {
 public:
  SideAdapter(FileNameEdit* edit, QLabel* version, QLabel* counter,
              QComboBox* list, QTableView* view, GridModel* model)
      : edit_(edit),
        version_(version),
        counter_(counter),
        list_(list),
        view_(view),
        model_(model) {}

  std::string fileName() const override { return edit_->text().toStdString(); }
  void setVersionLabel(const std::string& text) override {
    setGrowingLabel(version_, text);
  }
  void setVersionHint(const std::string& text) override {
    version_->setToolTip(toDisplayText(text));
  }
  void setCounterLabel(const std::string& text) override {
    setGrowingLabel(counter_, text);
  }
  void setFolderEntries(const std::vector<FolderListEntry>& entries) override;
  int folderCount() const override { return list_->count(); }
  int selectedFolder() const override { return list_->currentIndex(); }
  void selectFolder(int index) override {
    list_->setCurrentIndex(index >= 0 && index < list_->count() ? index : -1);
  }
  std::optional<int> folderKeyAt(int index) const override;
  void setFolderEntry(int index, const std::string& text) override {
    list_->setItemText(index, QString::fromStdString(text));
  }
  void setGridRows(std::vector<GridRow> rows) override;
  void clearGrid() override { model_->clear(); }

  // The design's widths, except that a column of numbers is as wide as its
  // widest number, and that the width the grid gained beyond its design goes
  // to the names, less what the numbers took.
  static void applyColumnWidths(QTableView* view);

 private:
  FileNameEdit* edit_;
  QLabel* version_;
  QLabel* counter_;
  QComboBox* list_;
  QTableView* view_;
  GridModel* model_;
};

// moResult: lines are buffered and shown at a human rate, none lost.
class TFMain::MemoAdapter : public ProgressMemo {
 public:
  explicit MemoAdapter(QPlainTextEdit* edit);

  void clear() override {
    pending_.clear();
    edit_->clear();
  }
  void setVisible(bool visible) override {
    flush();
    edit_->setVisible(visible);
  }
  void appendLine(const std::string& line) override;
  void flush();

 private:
  QPlainTextEdit* edit_;
  QStringList pending_;
  QElapsedTimer shown_;
  QTimer timer_;
};

// Forwards to the reporting means in use and remembers whether the hourglass
// and the busy lock are on, so that the command wrapper can release what a
// failed command left on. Holds the user's stop: "Arrêter" is shown while a
// command offers it, and pressing it (or Escape) is what stopRequested()
// tells that command at its next step.
class TFMain::TrackingReporting : public ReportingMeans {
 public:
  TrackingReporting(ReportingMeans& inner, QPushButton* stop)
      : inner_(inner), stop_(stop) {}

  void statusLine(const std::string& text) override {
    status_ = text;
    rowPrefix_.clear();
    inner_.statusLine(text);
  }
  void rowStatus(const std::string& prefix, int number) override {
    rowPrefix_ = prefix;
    rowNumber_ = number;
    inner_.rowStatus(prefix, number);
  }
  // Shows again the last status line a command set.
  void restoreStatus();
  void messageBox(const std::string& text, const std::string& detail) override {
    inner_.messageBox(text, detail);
  }
  int question(const std::string& caption, const std::string& message,
               const std::vector<std::string>& buttons, int byDefault,
               int onEscape) override {
    return inner_.question(caption, message, buttons, byDefault, onEscape);
  }
  std::optional<std::size_t> choose(
      const std::string& caption,
      const std::vector<std::string>& lines) override {
    return inner_.choose(caption, lines);
  }
  std::optional<std::string> inputBox(const std::string& caption,
                                      const std::string& prompt,
                                      const std::string& defaultText) override {
    return inner_.inputBox(caption, prompt, defaultText);
  }
  void hourglass(bool on) override {
    hourglass_ = on;
    inner_.hourglass(on);
  }
  void processPendingMessages() override { inner_.processPendingMessages(); }
  void busyLock(bool on) override {
    busy_ = on;
    inner_.busyLock(on);
  }
  void errorReport(const std::string& text) override {
    inner_.errorReport(text);
  }
  void progress(int percent, int secondsLeft) override {
    progress_ = true;
    inner_.progress(percent, secondsLeft);
  }
  void hideProgress() override {
    progress_ = false;
    inner_.hideProgress();
  }
  void stoppable(bool on) override {
    offered_ = on;
    asked_ = false;
    stop_->setEnabled(on);
    stop_->setVisible(on);
    inner_.stoppable(on);
  }
  bool stopRequested() override {
    return offered_ && (asked_ || inner_.stopRequested());
  }
  // "Arrêter" pressed: the command that offers the stop sees it at its next
  // step; nothing when none offers it. Asked once: the button goes grey.
  void askStop() {
    if (!offered_) return;
    asked_ = true;
    stop_->setEnabled(false);
  }
  bool stopOffered() const { return offered_; }
  std::optional<std::vector<bool>> reviewPairs(
      const std::string& caption, const std::string& intro,
      const std::vector<PairToReview>& pairs) override {
    return inner_.reviewPairs(caption, intro, pairs);
  }
  void showReport(const std::string& title,
                  const std::vector<std::string>& lines) override {
    inner_.showReport(title, lines);
  }

  bool hourglassOn() const { return hourglass_; }
  bool busyOn() const { return busy_; }
  bool progressShown() const { return progress_; }

 private:
  ReportingMeans& inner_;
  QPushButton* stop_;  // ButtonArreter
  bool offered_ = false;
  bool asked_ = false;
  bool hourglass_ = false;
  bool busy_ = false;
  bool progress_ = false;
  std::string status_;
  std::string rowPrefix_;  // empty when the last line was no row's
  int rowNumber_ = 0;
};
