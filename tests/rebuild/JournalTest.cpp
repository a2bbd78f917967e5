// What a connection does with the files an optimisation keeps beside the
// database, in the cases the player cannot stop a run in: a run still
// going on, a database replaced since a run was stopped, and files that
// another account planted there.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "maintenance/MaintenanceSupport.h"
#include "rebuild/Journal.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

Lines entriesOf(const fs::path& dir) {
  Lines entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    entries.push_back(entry.path().string());
  std::sort(entries.begin(), entries.end());
  return entries;
}

// A run that still goes on holds its files: a connection leaves them, and a
// second run of the database is refused. Once the run is gone, as a killed
// one goes, the next connection removes them.
TEST(Journal, ARunGoingOnIsLeftAloneAndSettledOnceGone) {
  testsupport::TempDir dir(testsupport::Reach::Private);
  const std::string path = dir.file("arbre.fdb");
  testdb::createDatabase(path);
  auto run = std::make_unique<rebuild::Journal>(path, false, "20990101-000000");
  const Lines during = entriesOf(dir.path());
  EXPECT_EQ(during,
            (Lines{dir.file("arbre-optimisation-20990101-000000.fbk"), path,
                   path + ".optimisation", path + ".optimisation/base.fdb",
                   path + ".optimisation/journal"}));

  EXPECT_EQ(rebuild::settleInterrupted(path), "");
  EXPECT_EQ(entriesOf(dir.path()), during);
  try {
    rebuild::Journal second(path, false, "20990101-000001");
    ADD_FAILURE() << "a second run of the same database started";
  } catch (const rebuild::Refusal& refusal) {
    EXPECT_EQ(std::string(refusal.what()),
              "Une autre optimisation de cette base est en cours, ou en a "
              "laissé les fichiers :\r\n" +
                  path + ".optimisation");
  }
  EXPECT_EQ(entriesOf(dir.path()), during);

  run.reset();
  EXPECT_EQ(rebuild::settleInterrupted(path),
            "Optimisation interrompue annulée : ses fichiers ont été "
            "supprimés, la base est telle qu'avant.");
  EXPECT_EQ(entriesOf(dir.path()), Lines{path});
  maintenancetest::Db db(path);
  EXPECT_EQ(db.count("DOSSIER"), 0);
}

// A database replaced since the run stopped (restored by hand from another
// copy): neither the run's backup nor its new file can be told useless, so
// nothing is removed, and the status line names them.
TEST(Journal, NothingIsRemovedBesideADatabaseReplacedSince) {
  testsupport::TempDir dir(testsupport::Reach::Private);
  const std::string path = dir.file("arbre.fdb");
  testdb::createDatabase(path);
  rebuild::Journal(path, false, "20990101-000000");
  const Lines left = entriesOf(dir.path());
  fs::copy_file(path, dir.file("copie.fdb"));
  fs::rename(dir.file("copie.fdb"), path);

  const std::string backup = dir.file("arbre-optimisation-20990101-000000.fbk");
  EXPECT_EQ(rebuild::settleInterrupted(path),
            "Optimisation interrompue : la base a changé depuis, ses fichiers "
            "sont conservés : " +
                path + ".optimisation, " + backup);
  EXPECT_EQ(entriesOf(dir.path()), left);
}

// Another account plants an optimisation folder beside a database of a
// shared folder, whose journal names the database as it is (its device and
// inode anyone may read) and, as the backup, a file of the user. Merely
// connecting the database must leave every file as it was, and say that
// the folder is not this program's.
struct Planted {
  const char* name;
  // Makes the folder beside `database` with a journal naming `backup`.
  void (*plant)(const fs::path& database, const std::string& backup);
  std::string backup;  // as the journal names it; "$VICTIM": the user's file
  bool needsRoot = false;
};

std::string journalFor(const fs::path& database, const std::string& backup) {
  struct stat info {};
  ::stat(database.c_str(), &info);
  return "optimisation\nbase " + std::to_string(info.st_dev) + " " +
         std::to_string(info.st_ino) + " " + database.filename().string() +
         "\nsauvegarde " + backup + "\nmoteur integre\n";
}

void plantFolder(const fs::path& work, const fs::path& database,
                 const std::string& backup) {
  fs::create_directory(work);
  std::ofstream(work / "journal") << journalFor(database, backup);
}

const Planted kPlanted[] = {
    {"AbsolutePath",
     [](const fs::path& db, const std::string& backup) {
       plantFolder(rebuild::workFolderOf(db), db, backup);
     },
     "$VICTIM"},
    {"ParentFolder",
     [](const fs::path& db, const std::string& backup) {
       plantFolder(rebuild::workFolderOf(db), db, backup);
     },
     "../prive/victime.fbk"},
    {"ThroughALink",
     [](const fs::path& db, const std::string& backup) {
       const fs::path elsewhere = db.parent_path() / "ailleurs";
       plantFolder(elsewhere, db, backup);
       fs::create_directory_symlink(elsewhere, rebuild::workFolderOf(db));
     },
     "arbre-optimisation-20990101-000000.fbk"},
    {"WorldWritableFolder",
     [](const fs::path& db, const std::string& backup) {
       plantFolder(rebuild::workFolderOf(db), db, backup);
       fs::permissions(rebuild::workFolderOf(db), fs::perms::all);
     },
     "arbre-optimisation-20990101-000000.fbk"},
    {"FolderOfAnotherAccount",
     [](const fs::path& db, const std::string& backup) {
       const fs::path work = rebuild::workFolderOf(db);
       plantFolder(work, db, backup);
       ASSERT_EQ(::chown(work.c_str(), 65534, 65534), 0);
       ASSERT_EQ(::chown((work / "journal").c_str(), 65534, 65534), 0);
     },
     "arbre-optimisation-20990101-000000.fbk", true},
};

void PrintTo(const Planted& p, std::ostream* os) { *os << p.name; }

class PlantedJournal : public ::testing::TestWithParam<Planted> {};

TEST_P(PlantedJournal, LeavesEveryFileAsItWas) {
  const Planted& c = GetParam();
  if (c.needsRoot && ::geteuid() != 0)
    GTEST_SKIP() << "making a folder of another account takes root";
  testsupport::TempDir dir(testsupport::Reach::Private);
  const fs::path shared = dir.path() / "partage";
  const fs::path own = dir.path() / "prive";
  fs::create_directories(shared);
  fs::create_directories(own);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  const fs::path database = shared / "arbre.fdb";
  testdb::createDatabase(database.string());
  // The user's files: one elsewhere, one named as this program names its
  // backups.
  std::ofstream(own / "victime.fbk") << "travail de l'utilisateur";
  std::ofstream(shared / "arbre-optimisation-20990101-000000.fbk")
      << "sauvegarde gardée par l'utilisateur";
  const std::string backup =
      c.backup == "$VICTIM" ? (own / "victime.fbk").string() : c.backup;
  c.plant(database, backup);
  const Lines before = entriesOf(dir.path());

  EXPECT_EQ(rebuild::settleInterrupted(database.string()),
            "Dossier d'optimisation étranger à côté de la base, laissé tel "
            "quel : " +
                rebuild::workFolderOf(database).string());
  EXPECT_EQ(entriesOf(dir.path()), before);
  EXPECT_TRUE(fs::exists(own / "victime.fbk"));
  // Nor does an optimisation of the database start beside it.
  EXPECT_THROW(rebuild::Journal(database, false, "20990101-000001"),
               rebuild::Refusal);
  EXPECT_EQ(entriesOf(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Maintenance, PlantedJournal,
                         ::testing::ValuesIn(kPlanted),
                         testsupport::CaseName());

}  // namespace
