// What a connection does with the files an optimisation keeps beside the
// database, in the cases the player cannot stop a run in: a run still
// going on, and a database replaced since a run was stopped.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MaintenanceSupport.h"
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

}  // namespace
