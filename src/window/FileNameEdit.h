#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;

// A one-line text field with a 23-pixel browse button on its right that opens
// a file-open dialog on Firebird database files. The text is the path as the
// user typed or chose it; the dialog's choice replaces it.
class FileNameEdit : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)

 public:
  static constexpr int kButtonWidth = 23;

  explicit FileNameEdit(QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);

  QLineEdit* lineEdit() const { return edit_; }
  QToolButton* browseButton() const { return button_; }

  // The filter of the file-open dialog.
  static QString filter();

 private:
  void browse();

  QLineEdit* edit_;
  QToolButton* button_;
};
