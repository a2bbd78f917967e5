/*
 * Shows a command's status, progress, questions and reports through the window, at a limited rate
 * so that frequent calls do not slow the command. statusLine() and rowStatus() just record the
 * latest text; showStatus() writes it, either at once, from a single-shot timer, or when
 * processPendingMessages() runs. A line of a new stage skips the wait. The methods that open a
 * dialog call showStatus() first, so the line behind the dialog is current.
 */
#include "window/QtReporting.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTranslator>
#include <QVBoxLayout>

#include "window/PairReview.h"
#include "window/ReportWindow.h"

// Turns each CR LF pair into a single line feed; a lone carriage return stays.
QString toDisplayText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return shown;
}

// The French locale is set even when the translation is not found and false is returned. The
// translator is static because Qt keeps a pointer to it without owning it.
bool installFrenchTranslations() {
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  static QTranslator translator;
  if (!translator.load(QStringLiteral("qtbase_fr"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  return QCoreApplication::installTranslator(&translator);
}

namespace {

// Accepts ASCII digits alone, so the bytes of an accented UTF-8 letter do not count as digits.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Two texts are of the same stage when they are equal once their digits are removed. After "Ligne
// 9", "Ligne 10" has the same shape "Ligne " and gives false; "Table 1" gives true and becomes the
// shape to compare with.
bool StageOfStatus::changesTo(const std::string& text) {
  // Walks the text against the last shape without building anything.
  std::size_t at = 0;
  bool same = true;
  for (const char c : text) {
    if (isDigit(c)) continue;
    // The end is tested first, so a text longer than the shape does not read past it.
    if (at == shape_.size() || shape_[at] != c) {
      same = false;
      break;
    }
    ++at;
  }
  // The second test catches a text that is merely the beginning of the last shape.
  if (same && at == shape_.size()) return false;
  shape_.clear();
  for (const char c : text)
    if (!isDigit(c)) shape_ += c;
  return true;
}

// The timer is a member, so its connection ends with this object and the captured pointer cannot
// outlive it.
QtReporting::QtReporting(ReportingWindow& window) : window_(window) {
  statusTimer_.setSingleShot(true);
  QObject::connect(&statusTimer_, &QTimer::timeout, [this] { showStatus(); });
}

// The override cursor belongs to the application and would otherwise stay after this object is
// gone.
QtReporting::~QtReporting() {
  if (hourglass_) QApplication::restoreOverrideCursor();
}

void QtReporting::showStatus() {
  // Whatever is pending is shown now, so a waiting timer has nothing left to do. The clock
  // restarts even when there is nothing new.
  statusTimer_.stop();
  statusShown_.start();
  if (!statusDirty_) return;
  statusDirty_ = false;
  // The row text is put together here, not in rowStatus(), so rows that are never shown cost no
  // string. Prefix "Dossier " and number 42 give "Dossier 42 en cours...". The -1 then marks the
  // number as used.
  if (rowNumber_ >= 0) {
    status_ = rowPrefix_ + std::to_string(rowNumber_) + " en cours...";
    rowNumber_ = -1;
  }
  window_.setStatusText(QString::fromStdString(status_));
}

// `number` must not be negative, since a negative value means that no row is pending.
void QtReporting::rowStatus(const std::string& prefix, int number) {
  if (prefix != rowPrefix_) rowPrefix_ = prefix;
  rowNumber_ = number;
  statusDirty_ = true;
  // Within the interval the row is only kept; the timer shows the latest one if no other call does
  // so first.
  if (statusShown_.isValid() && statusShown_.elapsed() < kRepaintInterval) {
    if (!statusTimer_.isActive()) statusTimer_.start(kRepaintInterval);
    return;
  }
  showStatus();
}

void QtReporting::statusLine(const std::string& text) {
  status_ = text;
  // Drops a row still waiting, which would otherwise replace this newer line in showStatus().
  rowNumber_ = -1;
  statusDirty_ = true;
  const bool newStage = stage_.changesTo(text);
  // Only set here, never cleared: a second line of the same stage must not cancel the first one's
  // claim to immediate event processing.
  if (newStage) newStage_ = true;
  if (newStage || !statusShown_.isValid() ||
      statusShown_.elapsed() >= kRepaintInterval)
    showStatus();
  else if (!statusTimer_.isActive())
    statusTimer_.start(kRepaintInterval);
}

void QtReporting::processPendingMessages() {
  // Cheap enough to call at each step: it returns at once unless a stage began, the interval has
  // passed, a signal waits, or this is the first call.
  if (!newStage_ && eventsProcessed_.isValid() &&
      eventsProcessed_.elapsed() < kRepaintInterval &&
      !signals_.signalWaiting())
    return;
  newStage_ = false;
  showStatus();
  window_.flushProgress();
  // Handlers of clicks and keys run inside this call, so a stop may have been asked for when it
  // returns. The clock starts afterwards, leaving their time out of the interval.
  QCoreApplication::processEvents();
  eventsProcessed_.start();
}

void QtReporting::messageBox(const std::string& text,
                             const std::string& detail) {
  showStatus();
  QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                  toDisplayText(text), QMessageBox::Ok, window_.dialogParent());
  // Qt's own "Afficher les détails..." button shows it on demand.
  if (!detail.empty()) box.setDetailedText(toDisplayText(detail));
  box.exec();
}

int QtReporting::question(const std::string& caption,
                          const std::string& message,
                          const std::vector<std::string>& buttons,
                          int byDefault, int onEscape) {
  showStatus();
  QMessageBox box(QMessageBox::Warning, toDisplayText(caption),
                  toDisplayText(message), QMessageBox::NoButton,
                  window_.dialogParent());
  std::vector<QPushButton*> pushed;
  for (const std::string& text : buttons)
    pushed.push_back(
        box.addButton(QString::fromStdString(text), QMessageBox::ActionRole));
  // An index outside the list, such as -1, gives null, which names no button.
  const auto at = [&pushed](int index) {
    return index >= 0 && index < static_cast<int>(pushed.size())
               ? pushed[static_cast<std::size_t>(index)]
               : nullptr;
  };
  box.setDefaultButton(at(byDefault));
  box.setEscapeButton(at(onEscape));
  box.exec();
  // The answer is the position in `buttons`; anything else that closed the box counts as
  // `onEscape`.
  for (std::size_t i = 0; i < pushed.size(); ++i)
    if (box.clickedButton() == pushed[i]) return static_cast<int>(i);
  return onEscape;
}

std::optional<std::size_t> QtReporting::choose(
    const std::string& caption, const std::vector<std::string>& lines) {
  showStatus();
  QDialog dialog(window_.dialogParent());
  dialog.setWindowTitle(toDisplayText(caption));
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("ChoiceList"));
  for (const std::string& line : lines)
    list->addItem(QString::fromStdString(line));
  // The first line is preselected, so Enter alone returns 0. An empty list has no current row and
  // gives nothing, even with OK.
  list->setCurrentRow(0);
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)
      ->setDefault(true);
  buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog,
                   &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog,
                   &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog,
                   &QDialog::accept);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  layout->addWidget(buttons);
  dialog.resize(560, 300);
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0)
    return std::nullopt;
  return static_cast<std::size_t>(list->currentRow());
}

std::optional<std::vector<bool>> QtReporting::reviewPairs(
    const std::string& caption, const std::string& intro,
    const std::vector<PairToReview>& pairs) {
  showStatus();
  return PairReview::ask(caption, intro, pairs, window_.dialogParent());
}

std::optional<std::string> QtReporting::inputBox(
    const std::string& caption, const std::string& prompt,
    const std::string& defaultText) {
  showStatus();
  QInputDialog dialog(window_.dialogParent());
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(toDisplayText(caption));
  dialog.setLabelText(toDisplayText(prompt));
  dialog.setTextValue(QString::fromStdString(defaultText));
  // Cancelling gives nothing, whereas an empty text confirmed with OK comes back as an empty
  // string.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue().toStdString();
}

void QtReporting::hourglass(bool on) {
  // Set or reset, never stacked: the cursor is either the hourglass or not.
  if (on == hourglass_) return;
  hourglass_ = on;
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

// Not counted: a single "off" enables the buttons again, however many "on" came before.
void QtReporting::busyLock(bool on) {
  for (QPushButton* button : window_.busyButtons()) button->setEnabled(!on);
}

void QtReporting::errorReport(const std::string& text) {
  showStatus();
  QMessageBox::critical(window_.dialogParent(),
                        QCoreApplication::applicationName(),
                        toDisplayText(text));
}

// "%p" is left for the progress bar, which puts the percentage there. A negative time means
// unknown and shows the percentage alone.
QString QtReporting::progressText(int secondsLeft) {
  if (secondsLeft < 0) return QStringLiteral("%p %");
  // Under a minute too the time left counts down, by steps of 5 s.
  if (secondsLeft <= 5) return QStringLiteral("%p % - quelques secondes");
  if (secondsLeft < 60)
    return QStringLiteral("%p % - environ %1 s").arg(secondsLeft);
  // Rounds to the nearest minute: 89 s gives 1 min, 90 s gives 2 min. From 3570 s it reaches 60
  // and moves on to hours.
  const int minutes = (secondsLeft + 30) / 60;
  if (minutes < 60) return QStringLiteral("%p % - environ %1 min").arg(minutes);
  // Minutes are padded to two digits: 65 minutes show as "1 h 05 min".
  return QStringLiteral("%p % - environ %1 h %2 min")
      .arg(minutes / 60)
      .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

void QtReporting::progress(int percent, int secondsLeft) {
  QProgressBar* bar = window_.progressBar();
  // Only a change is drawn, and drawn when pending messages are processed,
  // at the human rate of the status line.
  const QString text = progressText(secondsLeft);
  if (percent != shownPercent_) {
    shownPercent_ = percent;
    bar->setValue(percent);
  }
  if (text != shownProgressText_) {
    shownProgressText_ = text;
    bar->setFormat(text);
  }
  // isHidden() tells whether the bar itself was hidden; isVisible() would also be false while its
  // window is not shown.
  if (bar->isHidden()) bar->show();
}

void QtReporting::hideProgress() {
  window_.progressBar()->hide();
  // Forgets what was shown, so the next progress() sets value and text again even if they equal
  // the last ones.
  shownPercent_ = -1;
  shownProgressText_.clear();
}

void QtReporting::showReport(const std::string& title,
                             const std::vector<std::string>& lines) {
  // Not modal and not waited for: the user reads, copies or saves it at
  // leisure, and it goes away with its own close box.
  QStringList shown;
  for (const std::string& line : lines) shown.append(toDisplayText(line));
  auto* report =
      new ReportWindow(toDisplayText(title), shown.join(QLatin1Char('\n')),
                       window_.dialogParent());
  // No pointer is kept once this method returns, so the window has to delete itself when closed.
  report->setAttribute(Qt::WA_DeleteOnClose);
  report->setModal(false);
  report->show();
}
