/*
 * Shows a running command's status, progress and questions in the window while keeping repaints
 * rare. A status text is stored first and reaches the label through showStatus: at once when its
 * wording changes, otherwise no sooner than kRepaintInterval after the last one, with a
 * single-shot timer for the text left waiting. processPendingMessages limits the event loop in the
 * same way. The dialogs flush the waiting text before they open, so that the window behind them is
 * current.
 */
#include "QtReporting.h"

#include <QApplication>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "F_Main.h"

QString toDisplayText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return shown;
}

bool installFrenchTranslations() {
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  // Static because installTranslator keeps only the pointer: the translator must outlive this
  // call.
  static QTranslator translator;
  if (!translator.load(QStringLiteral("qtbase_fr"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  return QCoreApplication::installTranslator(&translator);
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the text without its digits is `shape`: true for every row of a
// stage. Walks both without building anything.
bool hasShape(const std::string& text, const std::string& shape) {
  // With the shape "Row  of ", "Row 12 of 340" matches, while "Row 12 of 340 done" fails at the
  // space after 340, where the shape is used up.
  std::size_t at = 0;
  for (char c : text) {
    if (isDigit(c)) continue;
    if (at == shape.size() || shape[at] != c) return false;
    ++at;
  }
  return at == shape.size();
}

}  // namespace

QtReporting::QtReporting(TFMain& window) : window_(window) {
  statusTimer_.setSingleShot(true);
  QObject::connect(&statusTimer_, &QTimer::timeout, [this] { showStatus(); });
}

QtReporting::~QtReporting() {
  // The override cursor belongs to the application, so it would outlive this object.
  if (hourglass_) QApplication::restoreOverrideCursor();
}

void QtReporting::showStatus() {
  statusTimer_.stop();
  statusShown_.start();
  if (!statusDirty_) return;
  statusDirty_ = false;
  window_.setStatusText(QString::fromStdString(status_));
}

void QtReporting::statusLine(const std::string& text) {
  status_ = text;
  statusDirty_ = true;
  const bool newStage = !hasShape(text, shownShape_);
  if (newStage) {
    shownShape_.clear();
    for (char c : text)
      if (!isDigit(c)) shownShape_ += c;
    newStage_ = true;
  }
  // Within the interval the text waits in status_, where a later one replaces it; the timer shows
  // the last even if no further call comes, once the event loop runs.
  if (newStage || !statusShown_.isValid() ||
      statusShown_.elapsed() >= kRepaintInterval)
    showStatus();
  else if (!statusTimer_.isActive())
    statusTimer_.start(kRepaintInterval);
}

void QtReporting::processPendingMessages() {
  // Cheap enough to call for each row. A new stage passes whatever the interval, so that its first
  // text is painted before its work goes on.
  if (!newStage_ && eventsProcessed_.isValid() &&
      eventsProcessed_.elapsed() < kRepaintInterval)
    return;
  // Cleared before the events run, so that a stage started by one of their handlers is not lost.
  newStage_ = false;
  showStatus();
  window_.flushProgress();
  QCoreApplication::processEvents();
  // Started after the events, so that the time they take does not count towards the interval.
  eventsProcessed_.start();
}

void QtReporting::messageBox(const std::string& text) {
  showStatus();
  QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                  toDisplayText(text), QMessageBox::Ok, &window_);
  box.exec();
}

bool QtReporting::confirm(const std::string& caption,
                          const std::string& message) {
  showStatus();
  QMessageBox box(QMessageBox::Warning, toDisplayText(caption),
                  toDisplayText(message), QMessageBox::NoButton, &window_);
  QPushButton* proceed =
      box.addButton(QStringLiteral("Poursuivre"), QMessageBox::AcceptRole);
  QPushButton* cancel =
      box.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
  // Enter proceeds; Escape or closing the box counts as the cancel button and gives false.
  box.setDefaultButton(proceed);
  box.setEscapeButton(cancel);
  box.exec();
  return box.clickedButton() == proceed;
}

std::optional<std::string> QtReporting::inputBox(
    const std::string& caption, const std::string& prompt,
    const std::string& defaultText) {
  showStatus();
  QInputDialog dialog(&window_);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(toDisplayText(caption));
  dialog.setLabelText(toDisplayText(prompt));
  dialog.setTextValue(QString::fromStdString(defaultText));
  // Cancelling gives nullopt, which differs from an empty text that was accepted.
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

void QtReporting::busyLock(bool on) {
  for (QPushButton* button : window_.busyButtons()) button->setEnabled(!on);
}

void QtReporting::errorReport(const std::string& text) {
  showStatus();
  QMessageBox::critical(&window_, QCoreApplication::applicationName(),
                        toDisplayText(text));
}
