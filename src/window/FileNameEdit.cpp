/*
 * Joins a line edit and a tool button into one path field whose text lives in the line edit alone,
 * so typing, the file dialog and a pick from the list all end there. setRecentPaths fills the
 * model behind the completer and shows or hides the arrow to match. The arrow and the Down key,
 * caught by an event filter, both lead to showRecentPaths.
 */
#include "window/FileNameEdit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <QStyle>
#include <QToolButton>

#include "window/Artwork.h"

// Members are initialised in the order the header declares them, so recent_ has to stay ahead of
// completer_, which is built on it.
FileNameEdit::FileNameEdit(QWidget* parent)
    : QWidget(parent),
      edit_(new QLineEdit(this)),
      button_(new QToolButton(this)),
      recent_(new QStringListModel(this)),
      completer_(new QCompleter(recent_, this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(edit_);
  layout->addWidget(button_);
  button_->setFixedWidth(kButtonWidth);
  button_->setIcon(artwork::browseIcon());
  // Like the line edit's own arrows, the button is reached by mouse only.
  button_->setFocusPolicy(Qt::NoFocus);
  // Focus given to the whole control lands in the line edit.
  setFocusProxy(edit_);
  setFocusPolicy(Qt::StrongFocus);
  connect(button_, &QToolButton::clicked, this, &FileNameEdit::browse);

  // A path is case-sensitive, and its file name as likely to be typed as
  // its folder.
  completer_->setCaseSensitivity(Qt::CaseSensitive);
  // Typing "test" therefore also offers "/data/test.fdb".
  completer_->setFilterMode(Qt::MatchContains);
  completer_->setCompletionMode(QCompleter::PopupCompletion);
  completer_->setMaxVisibleItems(kRecentShown);
  edit_->setCompleter(completer_);
  showRecent_ = edit_->addAction(style()->standardIcon(QStyle::SP_ArrowDown),
                                 QLineEdit::TrailingPosition);
  showRecent_->setObjectName(QStringLiteral("ShowRecentPaths"));
  showRecent_->setToolTip(QStringLiteral("Bases déjà ouvertes"));
  // Hidden until setRecentPaths brings at least one path.
  showRecent_->setVisible(false);
  connect(showRecent_, &QAction::triggered, this,
          &FileNameEdit::showRecentPaths);
  connect(edit_, &QLineEdit::returnPressed, this, &FileNameEdit::returnPressed);
  edit_->installEventFilter(this);
}

QString FileNameEdit::text() const { return edit_->text(); }

void FileNameEdit::setText(const QString& text) { edit_->setText(text); }

QString FileNameEdit::placeholderText() const {
  return edit_->placeholderText();
}

void FileNameEdit::setPlaceholderText(const QString& text) {
  edit_->setPlaceholderText(text);
}

void FileNameEdit::setRecentPaths(const QStringList& paths) {
  recent_->setStringList(paths);
  showRecent_->setVisible(!paths.isEmpty());
}

QStringList FileNameEdit::recentPaths() const { return recent_->stringList(); }

void FileNameEdit::showRecentPaths() {
  if (recent_->rowCount() == 0) return;
  // Must come before complete(): a line edit connects to its completer on gaining the focus, and a
  // picked path reaches the text through that connection.
  edit_->setFocus();
  // Every path, whatever the field holds; typing narrows the list again.
  completer_->setCompletionPrefix(QString());
  completer_->complete();
}

bool FileNameEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Alt and the keypad flag are ignored: Down, Alt+Down and the keypad's Down open the list,
    // Ctrl+Down and Shift+Down do not.
    const Qt::KeyboardModifiers others =
        key->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier);
    const bool down = key->key() == Qt::Key_Down && others == Qt::NoModifier;
    // With the list already open, or no path to offer, the key goes on to its usual handling.
    if (down && !completer_->popup()->isVisible() && recent_->rowCount() > 0) {
      showRecentPaths();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

QString FileNameEdit::filter() {
  return QStringLiteral(
      "Bases Firebird (*.fdb *.FDB *.gdb *.GDB);;Tous les fichiers (*)");
}

void FileNameEdit::browse() {
  // Start in the folder of the current text when it names one.
  QString start;
  const QFileInfo current(text());
  // "/data/a.fdb" starts in /data if that folder exists, even when a.fdb does not.
  if (!text().isEmpty() && current.absoluteDir().exists())
    start = current.absolutePath();
  const QString chosen = QFileDialog::getOpenFileName(
      this, QStringLiteral("Ouvrir une base"), start, filter());
  // A cancelled dialog returns an empty string, and the field keeps its text.
  if (!chosen.isEmpty()) setText(chosen);
}
