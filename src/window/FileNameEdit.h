#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QCompleter;
class QLineEdit;
class QStringListModel;
class QToolButton;

// A one-line text field with a 23-pixel browse button on its right that opens
// a file-open dialog on Firebird database files. The text is the path as the
// user typed or chose it; the dialog's choice replaces it. The prompt is the
// field's placeholder: it shows while the field is empty and is never part
// of the text.
//
// The paths given by setRecentPaths are offered in the field's list: opened
// by the arrow at the field's right end or by the Down key, and narrowed to
// the paths that hold what is typed.
class FileNameEdit : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)
  Q_PROPERTY(
      QString placeholderText READ placeholderText WRITE setPlaceholderText)

 public:
  static constexpr int kButtonWidth = 23;
  // The rows the list shows without scrolling: all the paths a side keeps.
  static constexpr int kRecentShown = 10;

  explicit FileNameEdit(QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  QString placeholderText() const;
  void setPlaceholderText(const QString& text);

  // Most recent first.
  void setRecentPaths(const QStringList& paths);
  QStringList recentPaths() const;
  // Opens the list of every recent path; nothing when there is none.
  void showRecentPaths();
  QCompleter* completer() const { return completer_; }

  QLineEdit* lineEdit() const { return edit_; }
  QToolButton* browseButton() const { return button_; }

  // The filter of the file-open dialog.
  static QString filter();

 signals:
  // Enter in the text field, the list closed.
  void returnPressed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void browse();

  QLineEdit* edit_;
  QToolButton* button_;
  QStringListModel* recent_;
  QCompleter* completer_;
  QAction* showRecent_;
};
