#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

// The window of a report (the import's, the preview's, a verification's,
// the help): the text to read at leisure, not modal, with "Copier" (the whole
// text to the clipboard) and "Enregistrer…" (a UTF-8 text file) beside
// "Fermer", so that a report outlives its window.
class ReportWindow : public QDialog {
  Q_OBJECT

 public:
  ReportWindow(const QString& title, const QString& text, QWidget* parent);

  QString text() const;
  QPlainTextEdit* textBox() const { return text_; }
  QPushButton* copyButton() const { return copy_; }
  QPushButton* saveButton() const { return save_; }

  // Puts the whole text on the clipboard.
  void copyText();
  // Asks for a file, then writes the text to it; a failure is told in a
  // message box.
  void saveText();

  // Writes `text` as UTF-8 to `path` so that the file is either the old one
  // or the whole new one, never half of it. Returns the system's reason for
  // a failure, empty on success.
  static QString writeTextFile(const QString& path, const QString& text);

  // The name offered for the file: the title, without the characters a
  // file name cannot hold, with ".txt".
  static QString suggestedFileName(const QString& title);

 private:
  QPlainTextEdit* text_;
  QPushButton* copy_;
  QPushButton* save_;
};
