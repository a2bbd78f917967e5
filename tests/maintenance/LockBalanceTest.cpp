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
  void setFolderEntries(const std::vector<std::string>& list) override {
    entries = list;
  }
  int folderCount() const override { return static_cast<int>(entries.size()); }
  int selectedFolder() const override { return selected; }
  void selectFolder(int index) override {
    selected = index >= 0 && index < folderCount() ? index : -1;
  }
  std::string folderEntry(int index) const override {
    return entries.at(index);
  }
  void setFolderEntry(int index, const std::string& text) override {
    entries.at(index) = text;
  }
  void setGridRows(std::vector<GridRow>) override {}
  void clearGrid() override {}

  std::string name;
  std::vector<std::string> entries;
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

struct Case {
  const char* name;
  void (*command)(Workspace&);
  bool connect;
  std::deque<bool> confirms;
  std::deque<std::optional<std::string>> inputs;
  int busyTaken;
  bool throws = false;
  std::function<void(Window&, const std::string& path)> prepare = {};
  std::string status = {};  // the last status line, when it matters
};

TEST(LockBalance, EveryPathReleasesTheHourglassAndTheBusyLock) {
  testsupport::TempDir dir;
  testsupport::TempDir tmp;  // the optimisation's private directories
  ScopedEnv tmpEnv("TMPDIR", tmp.path().string());
  const std::string model = dir.file("modele.fdb");
  testdb::createDatabase(model);
  {
    Db db(model);
    testdb::addFolder(db.connection(), "Alpha");
    testdb::addFolder(db.connection(), "Beta");
  }
  using namespace maintenance;
  const fs::path start = fs::current_path();
  const auto missingPath = [&](Window& w, const std::string&) {
    w.destinationView.name = dir.file("absente.fdb");
  };
  const auto holdOpen = [](Window& w, const std::string& path) {
    w.other = std::make_unique<database::Connection>();
    w.other->setDatabaseName(path);
    w.other->connect();
  };
  // A relative path names the file of the working folder, rebuilt beside
  // it; the temporary folder plays no part.
  const auto relativePath = [&dir](Window& w, const std::string&) {
    ::setenv("TMPDIR", "/proc/sans-dossier", 1);
    fs::current_path(dir.path());
    w.destinationView.name = "arbre.fdb";
  };
  // A folder this program may not write (immutable for root, who writes
  // anywhere else): its engine would have to restore over the database,
  // which it never does.
  const fs::path frozen = dir.path() / "figé";
  const bool root = ::geteuid() == 0;
  const auto freeze = [&frozen, root](bool on) {
    if (root)
      return std::system(("chattr " + std::string(on ? "+i" : "-i") + " '" +
                          frozen.string() + "' 2>/dev/null")
                             .c_str()) == 0;
    fs::permissions(frozen, fs::perms::owner_write,
                    on ? fs::perm_options::remove : fs::perm_options::add);
    return true;
  };
  const bool canFreeze =
      fs::create_directory(frozen) && freeze(true) && freeze(false);
  const auto frozenFolder = [&frozen, &freeze](Window& w,
                                               const std::string& path) {
    const fs::path inside = frozen / "arbre.fdb";
    w.destination.connection.disconnect();
    fs::copy_file(path, inside, fs::copy_options::overwrite_existing);
    freeze(true);
    w.destinationView.name = inside.string();
    browse::ButtonBaseCibleClick(w.ws);
  };
  std::vector<Case> cases = {
      {"new folder refused", MenuItem1Click, false, {}, {}, 0},
      {"new folder cancelled", MenuItem1Click, true, {}, {std::nullopt}, 0},
      {"new folder", MenuItem1Click, true, {}, {"Nouveau"}, 0},
      {"rename refused", MenuItem2Click, false, {}, {}, 0},
      {"rename cancelled", MenuItem2Click, true, {}, {std::nullopt}, 0},
      {"rename to an unstorable name", MenuItem2Click, true, {}, {"Ωmega"}, 0},
      {"rename", MenuItem2Click, true, {}, {"Martin"}, 0},
      {"emptying refused", MenuItem3Click, false, {}, {}, 0},
      {"emptying cancelled", MenuItem3Click, true, {false}, {}, 0},
      {"emptying", MenuItem3Click, true, {true}, {}, 1},
      {"emptying without a folder key",
       MenuItem3Click,
       true,
       {true},
       {},
       1,
       true,
       [](Window& w, const std::string&) { w.destinationKey.clear(); }},
      {"deletion refused, one folder", MenuItem4Click, false, {}, {}, 0},
      {"deletion refused, not connected",
       MenuItem4Click,
       false,
       {},
       {},
       0,
       false,
       [](Window& w, const std::string&) {
         w.destinationView.entries = {"1 , Alpha", "2 , Beta"};
       }},
      {"deletion cancelled", MenuItem4Click, true, {false}, {}, 0},
      {"deletion", MenuItem4Click, true, {true}, {}, 1},
      {"reset cancelled", MenuItemVideBaseClick, true, {false}, {}, 0},
      {"reset refused", MenuItemVideBaseClick, false, {true}, {}, 0},
      {"reset", MenuItemVideBaseClick, true, {true}, {}, 1},
      {"optimisation refused", MenuItemOptimiseBaseClick, false, {}, {}, 0},
      {"optimisation",
       MenuItemOptimiseBaseClick,
       true,
       {},
       {},
       1,
       false,
       {},
       "Optimisation de " + dir.file("arbre.fdb") + " réussie."},
      {"optimisation, backup failed",
       MenuItemOptimiseBaseClick,
       true,
       {},
       {},
       1,
       false,
       missingPath,
       "Sauvegarde avortée."},
      {"optimisation of a relative path",
       MenuItemOptimiseBaseClick,
       true,
       {},
       {},
       1,
       false,
       relativePath,
       "Optimisation de arbre.fdb réussie."},
      {"optimisation, restore failed",
       MenuItemOptimiseBaseClick,
       true,
       {},
       {},
       1,
       false,
       holdOpen,
       "Restauration avortée."},
  };
  if (canFreeze)
    cases.push_back({"optimisation refused, folder not writable",
                     MenuItemOptimiseBaseClick,
                     true,
                     {},
                     {},
                     1,
                     false,
                     frozenFolder,
                     "Optimisation abandonnée."});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("arbre.fdb");
    fs::copy_file(model, path, fs::copy_options::overwrite_existing);
    {
      Window w;
      w.destinationView.name = path;
      if (c.connect) browse::ButtonBaseCibleClick(w.ws);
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
      if (canFreeze) freeze(false);
      EXPECT_EQ(w.report.busyTaken, c.busyTaken);
      EXPECT_FALSE(w.report.busyOn);
      EXPECT_FALSE(w.report.hourglassOn);
      EXPECT_FALSE(w.memo.visible);
      EXPECT_TRUE(w.report.confirms.empty() && w.report.inputs.empty());
      if (!c.status.empty()) {
        EXPECT_EQ(w.report.status, c.status);
      }
    }
    fs::remove(path);
  }
  // Only the failed restore keeps its backup, beside the database.
  EXPECT_EQ(maintenancetest::backupDirectoriesIn(tmp.path()).size(), 0u);
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.path().extension() == ".fbk") ++kept;
  EXPECT_EQ(kept, 1);
}

}  // namespace
