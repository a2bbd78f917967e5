#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

// One individual of a grid: NIP, Nom, Prénom as UTF-8 text (empty for null).
using GridRow = std::array<std::string, 3>;

// One entry of a folder list: the folder's key, and the text the list shows.
struct FolderListEntry {
  int key = 0;
  std::string text;
};

// What the connect and browse logic sees of one side of the window.
class SideView {
 public:
  virtual ~SideView() = default;

  // The current text of the side's file-name edit (UTF-8).
  virtual std::string fileName() const = 0;

  virtual void setVersionLabel(const std::string& text) = 0;
  // The hint of the version label: how the connection reached the database.
  virtual void setVersionHint(const std::string& text) = 0;
  virtual void setCounterLabel(const std::string& text) = 0;

  // Folder list.
  virtual void setFolderEntries(
      const std::vector<FolderListEntry>& entries) = 0;
  virtual int folderCount() const = 0;
  virtual int selectedFolder() const = 0;  // -1: none
  // Selects from code: runs no handler. -1 or out of range selects nothing.
  virtual void selectFolder(int index) = 0;
  // The key of an entry, kept beside its text; none out of range.
  virtual std::optional<int> folderKeyAt(int index) const = 0;
  // A new text for an entry, which keeps its key.
  virtual void setFolderEntry(int index, const std::string& text) = 0;

  // Grid: the title row plus one row per individual, numbered from 1.
  virtual void setGridRows(std::vector<GridRow> rows) = 0;
  // No row and no column at all (after an import).
  virtual void clearGrid() = 0;
};

// The hidden multi-line box that shows the optimisation's progress lines.
class ProgressMemo {
 public:
  virtual ~ProgressMemo() = default;
  virtual void clear() = 0;
  virtual void setVisible(bool visible) = 0;
  virtual void appendLine(const std::string& line) = 0;  // UTF-8
};
