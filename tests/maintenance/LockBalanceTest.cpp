// Every path of every destination command leaves the hourglass off and the
// busy lock released, and takes the lock only where the command runs long.
// Runs the commands in-process on stand-in views (the player does not show
// the cursor or the lock) against real embedded databases.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "MaintenanceSupport.h"
#include "browse/Browse.h"
#include "core/SideView.h"
#include "core/Workspace.h"
#include "maintenance/Maintenance.h"
#include "support/RecordingReporting.h"

namespace {

namespace fs = std::filesystem;
using maintenancetest::Db;
using maintenancetest::ScopedEnv;

class View : public SideView {
 public:
  std::string fileName() const override { return name; }
  void setVersionLabel(const std::string&) override {}
  void setVersionHint(const std::string&) override {}
  void setCounterLabel(const std::string&) override {}
  void setFolderEntries(const std::vector<FolderListEntry>& list) override {
    entries = list;
  }
  int folderCount() const override { return static_cast<int>(entries.size()); }
  int selectedFolder() const override { return selected; }
  void selectFolder(int index) override {
    selected = index >= 0 && index < folderCount() ? index : -1;
  }
  std::optional<int> folderKeyAt(int index) const override {
    if (index < 0 || index >= folderCount()) return std::nullopt;
    return entries.at(index).key;
  }
  void setFolderEntry(int index, const std::string& text) override {
    entries.at(index).text = text;
  }
  void setGridRows(std::vector<GridRow>) override {}
  void clearGrid() override {}

  std::string name;
  std::vector<FolderListEntry> entries;
  int selected = -1;
};

class Memo : public ProgressMemo {
 public:
  void clear() override {}
  void setVisible(bool on) override { visible = on; }
  void appendLine(const std::string&) override {}
  bool visible = false;
};

// The window as the commands see it.
struct Window {
  std::string originKey, destinationKey;
  View originView, destinationView;
  Side origin{SideKind::Origin, originKey, originView};
  Side destination{SideKind::Destination, destinationKey, destinationView};
  testsupport::RecordingReporting report;
  Memo memo;
  Workspace ws{origin, destination, report, memo};
  std::unique_ptr<database::Connection> other;  // another user's attachment
};

// A folder this program may not write (immutable for root, who writes
// anywhere else): its engine would have to restore over the database, which
// it never does. False where that cannot be done.
bool freeze(const fs::path& folder, bool on) {
  if (::geteuid() == 0)
    return std::system(("chattr " + std::string(on ? "+i" : "-i") + " '" +
                        folder.string() + "' 2>/dev/null")
                           .c_str()) == 0;
  fs::permissions(folder, fs::perms::owner_write,
                  on ? fs::perm_options::remove : fs::perm_options::add);
  return true;
}

// Each case prepares the window connected (or not) to a fresh copy of a
// database of two folders, arbre.fdb in a folder of its own.
struct Case {
  const char* name;
  void (*command)(Workspace&);
  bool connect;
  std::deque<bool> confirms;
  std::deque<std::optional<std::string>> inputs;
  int busyTaken;
  bool throws = false;
  std::function<void(Window&, const std::string& path)> prepare = {};
  std::string status = {};   // the last status line, when it matters ($DB:
                             // the database's path)
  bool frozen = false;       // needs a folder that cannot be written
  bool keepsBackup = false;  // leaves its backup beside the database
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void missingPath(Window& w, const std::string& path) {
  w.destinationView.name =
      fs::path(path).replace_filename("absente.fdb").string();
}

void holdOpen(Window& w, const std::string& path) {
  w.other = std::make_unique<database::Connection>();
  w.other->setDatabaseName(path);
  w.other->connect();
}

// A relative path names the file of the working folder, rebuilt beside it;
// the temporary folder plays no part.
void relativePath(Window& w, const std::string& path) {
  ::setenv("TMPDIR", "/proc/sans-dossier", 1);
  fs::current_path(fs::path(path).parent_path());
  w.destinationView.name = "arbre.fdb";
}

void frozenFolder(Window& w, const std::string& path) {
  const fs::path inside = fs::path(path).parent_path() / "figé" / "arbre.fdb";
  w.destination.connection.disconnect();
  fs::copy_file(path, inside, fs::copy_options::overwrite_existing);
  freeze(inside.parent_path(), true);
  w.destinationView.name = inside.string();
  browse::connectDestination(w.ws);
}

class LockBalance : public ::testing::TestWithParam<Case> {};

TEST_P(LockBalance, EveryPathReleasesTheHourglassAndTheBusyLock) {
  const Case& c = GetParam();
  testsupport::TempDir dir;
  testsupport::TempDir tmp;  // the optimisation's private directories
  ScopedEnv tmpEnv("TMPDIR", tmp.path().string());
  const std::string path = dir.file("arbre.fdb");
  testdb::createDatabase(path);
  {
    Db db(path);
    testdb::addFolder(db.connection(), "Alpha");
    testdb::addFolder(db.connection(), "Beta");
  }
  const fs::path start = fs::current_path();
  const fs::path frozen = dir.path() / "figé";
  if (c.frozen && !(fs::create_directory(frozen) && freeze(frozen, true) &&
                    freeze(frozen, false)))
    GTEST_SKIP() << "no folder here can be made unwritable";
  {
    Window w;
    w.destinationView.name = path;
    if (c.connect) browse::connectDestination(w.ws);
    ASSERT_EQ(w.destination.connection.isConnected(), c.connect);
    ASSERT_TRUE(w.report.messages.empty());
    if (c.prepare) c.prepare(w, path);
    w.report.confirms = c.confirms;
    w.report.inputs = c.inputs;
    if (c.throws)
      EXPECT_ANY_THROW(c.command(w.ws));
    else
      EXPECT_NO_THROW(c.command(w.ws));
    ::setenv("TMPDIR", tmp.path().string().c_str(), 1);
    fs::current_path(start);
    if (c.frozen) freeze(frozen, false);
    EXPECT_EQ(w.report.busyTaken, c.busyTaken);
    EXPECT_FALSE(w.report.busyOn);
    EXPECT_FALSE(w.report.hourglassOn);
    EXPECT_FALSE(w.memo.visible);
    EXPECT_TRUE(w.report.confirms.empty() && w.report.inputs.empty());
    if (!c.status.empty()) {
      std::string status = c.status;
      if (const auto at = status.find("$DB"); at != std::string::npos)
        status.replace(at, 3, path);
      EXPECT_EQ(w.report.status, status);
    }
  }
  // Only a failed restore keeps its backup, beside the database.
  EXPECT_EQ(maintenancetest::backupDirectoriesIn(tmp.path()).size(), 0u);
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.path().extension() == ".fbk") ++kept;
  EXPECT_EQ(kept, c.keepsBackup ? 1 : 0);
}

using namespace maintenance;

INSTANTIATE_TEST_SUITE_P(
    Maintenance, LockBalance,
    ::testing::ValuesIn(std::vector<Case>{
        {"NewFolderRefused", createFolder, false, {}, {}, 0},
        {"NewFolderCancelled", createFolder, true, {}, {std::nullopt}, 0},
        {"NewFolder", createFolder, true, {}, {"Nouveau"}, 0},
        {"RenameRefused", renameFolder, false, {}, {}, 0},
        {"RenameCancelled", renameFolder, true, {}, {std::nullopt}, 0},
        {"RenameToAnUnstorableName", renameFolder, true, {}, {"Ωmega"}, 0},
        {"Rename", renameFolder, true, {}, {"Martin"}, 0},
        {"EmptyingRefused", emptyFolder, false, {}, {}, 0},
        {"EmptyingCancelled", emptyFolder, true, {false}, {}, 0},
        {"Emptying", emptyFolder, true, {true}, {}, 1},
        {"EmptyingWithoutAFolderKey",
         emptyFolder,
         true,
         {true},
         {},
         1,
         true,
         [](Window& w, const std::string&) {
           w.destination.folder.choose(std::nullopt);
         }},
        {"DeletionRefusedOneFolder", deleteFolder, false, {}, {}, 0},
        {"DeletionRefusedNotConnected",
         deleteFolder,
         false,
         {},
         {},
         0,
         false,
         [](Window& w, const std::string&) {
           w.destinationView.entries = {{1, "1 , Alpha"}, {2, "2 , Beta"}};
         }},
        {"DeletionCancelled", deleteFolder, true, {false}, {}, 0},
        {"Deletion", deleteFolder, true, {true}, {}, 1},
        {"ResetCancelled", emptyDatabase, true, {false}, {}, 0},
        {"ResetRefused", emptyDatabase, false, {true}, {}, 0},
        {"Reset", emptyDatabase, true, {true}, {}, 1},
        {"OptimisationRefused", optimiseDatabase, false, {}, {}, 0},
        {"Optimisation",
         optimiseDatabase,
         true,
         {},
         {},
         1,
         false,
         {},
         "Optimisation de $DB réussie."},
        {"OptimisationBackupFailed",
         optimiseDatabase,
         true,
         {},
         {},
         1,
         false,
         missingPath,
         "Sauvegarde avortée."},
        {"OptimisationOfARelativePath",
         optimiseDatabase,
         true,
         {},
         {},
         1,
         false,
         relativePath,
         "Optimisation de arbre.fdb réussie."},
        {"OptimisationRestoreFailed",
         optimiseDatabase,
         true,
         {},
         {},
         1,
         false,
         holdOpen,
         "Restauration avortée.",
         false,
         true},
        {"OptimisationRefusedFolderNotWritable",
         optimiseDatabase,
         true,
         {},
         {},
         1,
         false,
         frozenFolder,
         "Optimisation abandonnée.",
         true}}),
    testsupport::CaseName());

}  // namespace
