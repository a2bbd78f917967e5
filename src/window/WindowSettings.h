#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/Workspace.h"

class QSettings;
class QTemporaryDir;

// What the window remembers from one run to the next: its size and place on
// the screen, and on each side the database paths that connected, most
// recent first. Nothing else: no folder, no choice, no text of a command.
// The window was made to start the same every time and to keep no settings;
// it keeps these two because its users asked for them: a path typed ten
// times a day is worth offering again, and a window grown to show the grids
// is worth finding grown.
//
// Each window has its own store: the user's file for the real window, a
// file the caller names (tests, the scenario player), or one that lives as
// long as the window and leaves nothing behind.
class WindowSettings {
 public:
  // The paths a side keeps.
  static constexpr int kRecentPaths = 10;

  // The user's file, in the user's configuration folder.
  static std::unique_ptr<WindowSettings> user();
  // A file of the caller's.
  static std::unique_ptr<WindowSettings> inFile(const QString& path);
  // Kept for the life of the object only.
  static std::unique_ptr<WindowSettings> none();

  ~WindowSettings();
  WindowSettings(const WindowSettings&) = delete;
  WindowSettings& operator=(const WindowSettings&) = delete;

  // The file read and written.
  QString fileName() const;

  // What QWidget::saveGeometry gave; empty while none was kept.
  QByteArray windowGeometry() const;
  void setWindowGeometry(const QByteArray& geometry);

  QStringList recentPaths(SideKind side) const;
  // Puts `path` first (once), keeping at most kRecentPaths; an empty path is
  // not kept. Returns the new list.
  QStringList rememberPath(SideKind side, const QString& path);

 private:
  WindowSettings(std::unique_ptr<QSettings> settings,
                 std::unique_ptr<QTemporaryDir> folder);

  std::unique_ptr<QTemporaryDir> folder_;  // none()'s, removed with it
  std::unique_ptr<QSettings> settings_;
};
