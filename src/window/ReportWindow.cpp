/*
 * Builds a report dialog around a read-only text box and exports its text to the clipboard or to a
 * file. The text box is the one store of the text: copying and saving both read it back through
 * text(). Saving derives a default name from the window title, asks for a path, then hands both
 * path and text to writeTextFile(), which returns an error text rather than showing it, so that
 * saveText() does the talking to the user.
 */
#include "window/ReportWindow.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

ReportWindow::ReportWindow(const QString& title, const QString& text,
                           QWidget* parent)
    : QDialog(parent), text_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("ReportWindow"));
  setWindowTitle(title);
  text_->setObjectName(QStringLiteral("ReportText"));
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text_->setPlainText(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  copy_ = buttons->addButton(QStringLiteral("Copier"),
                             QDialogButtonBox::ActionRole);
  save_ = buttons->addButton(QStringLiteral("Enregistrer…"),
                             QDialogButtonBox::ActionRole);
  // Enter in the text must not close the report, nor press a button.
  for (QPushButton* button : {copy_, save_}) button->setAutoDefault(false);
  connect(copy_, &QPushButton::clicked, this, &ReportWindow::copyText);
  connect(save_, &QPushButton::clicked, this, &ReportWindow::saveText);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(buttons);
  resize(640, 420);
}

QString ReportWindow::text() const { return text_->toPlainText(); }

void ReportWindow::copyText() { QGuiApplication::clipboard()->setText(text()); }

QString ReportWindow::suggestedFileName(const QString& title) {
  QString name;
  for (const QChar c : title) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') ||
        c == QLatin1Char(':') || c.isNull() ||
        c.category() == QChar::Other_Control)
      name += QLatin1Char(' ');
    else
      name += c;
  }
  // Runs of blanks shrink to one and the ends are trimmed: "Import : A/B" gives "Import A B.txt".
  // A title made only of replaced characters ends up empty and becomes "rapport.txt".
  name = name.simplified();
  if (name.isEmpty()) name = QStringLiteral("rapport");
  return name + QStringLiteral(".txt");
}

void ReportWindow::saveText() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Enregistrer le rapport"),
      QDir::home().filePath(suggestedFileName(windowTitle())),
      QStringLiteral("Textes (*.txt);;Tous les fichiers (*)"));
  // A cancelled dialog gives an empty path: nothing is written and nothing is said.
  if (path.isEmpty()) return;
  const QString error = writeTextFile(path, text());
  if (!error.isEmpty())
    QMessageBox::warning(
        this, windowTitle(),
        QStringLiteral("Le rapport n'a pas été enregistré dans %1 :\n%2")
            .arg(QDir::toNativeSeparators(path), error));
}

QString ReportWindow::writeTextFile(const QString& path, const QString& text) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  QByteArray bytes = text.toUtf8();
  // A non-empty text ends with a line break, added only when it lacks one; an empty text gives an
  // empty file.
  if (!bytes.isEmpty() && !bytes.endsWith('\n')) bytes.append('\n');
  if (file.write(bytes) != bytes.size()) {
    // Read before cancelWriting(), which puts its own message in place of the cause.
    const QString error = file.errorString();
    file.cancelWriting();
    return error;
  }
  // The bytes replace the file at `path` only here; a failure before this point leaves the old one
  // as it was.
  if (!file.commit()) return file.errorString();
  return {};
}
