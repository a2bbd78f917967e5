/*
 * Joins a line edit and a browse button into one path field. The line edit holds the only copy of
 * the path, which typing, setText and an accepted file dialog all change.
 */
#include "window/FileNameEdit.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include "window/Artwork.h"

FileNameEdit::FileNameEdit(QWidget* parent)
    : QWidget(parent),
      edit_(new QLineEdit(this)),
      button_(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(edit_);
  layout->addWidget(button_);
  button_->setFixedWidth(kButtonWidth);
  button_->setIcon(artwork::browseIcon());
  // Like the line edit's own arrows, the button is reached by mouse only.
  button_->setFocusPolicy(Qt::NoFocus);
  // Focus given to the widget as a whole goes to the line edit.
  setFocusProxy(edit_);
  setFocusPolicy(Qt::StrongFocus);
  connect(button_, &QToolButton::clicked, this, &FileNameEdit::browse);
}

QString FileNameEdit::text() const { return edit_->text(); }

void FileNameEdit::setText(const QString& text) { edit_->setText(text); }

QString FileNameEdit::filter() {
  return QStringLiteral(
      "Bases Firebird (*.fdb *.FDB *.gdb *.GDB);;Tous les fichiers (*)");
}

void FileNameEdit::browse() {
  // Start in the folder of the current text when it names one.
  QString start;
  // Only the parent folder has to exist: for "/data/old.fdb" the dialog opens in "/data" even if
  // the file is gone.
  const QFileInfo current(text());
  if (!text().isEmpty() && current.absoluteDir().exists())
    start = current.absolutePath();
  const QString chosen = QFileDialog::getOpenFileName(
      this, QStringLiteral("Ouvrir une base"), start, filter());
  // A cancelled dialog returns an empty string, and the typed path stays.
  if (!chosen.isEmpty()) setText(chosen);
}
