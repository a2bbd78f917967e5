// "Aperçu de l'importation" tells what the import then does, writing
// nothing; "Vérifier une importation" compares a run with its origin and
// finds exactly what changed since.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "ImportSupport.h"
#include "ScenarioRunner.h"
#include "SmallDisk.h"
#include "TestDatabase.h"
#include "WithdrawalSupport.h"
#include "database/Connection.h"
#include "support/TestSupport.h"

namespace {

using importtest::open;
using importtest::rows;
using importtest::value;
using Lines = std::vector<std::string>;

// Ends in a newline so that it can follow the connecting lines of a script as it stands.
const std::string kPreview = "menu &Aperçu de l'importation\n";

// Two databases: a generated origin folder with every kind of row, and a
// destination folder that already holds people.
struct Databases {
  // Declared before the two paths because members are initialised in declaration order and both
  // paths are built from it. It uses the server's reach since the same files are opened embedded
  // and through the server.
  testsupport::TempDir dir{testsupport::Reach::Server};
  std::string origin = dir.file("origine.fdb");
  std::string destination = dir.file("destination.fdb");

  // Both connections are local, so they are gone before a test plays its first script on these
  // files.
  explicit Databases(int individuals = 150) {
    database::Connection o;
    o.setDatabaseName(origin);
    testdb::createDatabase(o);
    testdb::addFolder(o, "Famille", 1);
    testdb::generateFolder(o, 1, {.individuals = individuals});
    database::Connection d;
    d.setDatabaseName(destination);
    testdb::createDatabase(d);
    testdb::addFolder(d, "Existant", 1);
    testdb::generateFolder(d, 1, {.individuals = 20, .seed = 7});
  }
};

// The report window's lines a command showed.
Lines reportOf(const scenario::Result& result) {
  Lines out;
  // Cuts the 8 characters of "report: " and no more, so an indented detail line keeps its own two
  // leading spaces, which the preview test relies on to tell it from a table's line.
  for (const std::string& line :
       scenario::linesStartingWith(result, {"report:"}))
    out.push_back(line.substr(std::string("report: ").size()));
  return out;
}

// Every row of every table, and every generator's value: what a command that
// writes nothing leaves as it was.
Lines everything(const std::string& path) {
  // Generators are read besides the rows because their values stand outside transactions: a
  // command that drew a key and rolled back would leave the rows alike but not the generator.
  Lines all = importtest::everyRow(path);
  auto db = open(path);
  // Skips the system's own generators, and trims the names because they are stored padded with
  // spaces.
  for (const std::string& generator :
       rows(*db,
            "select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS where "
            "coalesce(RDB$SYSTEM_FLAG,0)=0"))
    all.push_back(
        generator + " = " +
        value(*db, "select gen_id(" + generator + ", 0) from RDB$DATABASE"));
  // Sorted, so that two snapshots of the same tags compare equal.
  const Lines tags = rows(*db, "select * from T_TAGS order by 1");
  all.insert(all.end(), tags.begin(), tags.end());
  return all;
}

// The parameter is true for the runs through the server and false for the embedded ones.
class PreviewAndVerify : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) SKIP_WITHOUT_SERVER();
  }
  // For the names given to scripts only; the snapshots and the direct edits open the plain file
  // path in both variants.
  std::string name(const std::string& path) const {
    return GetParam() ? testsupport::throughServer(path) : path;
  }
};

// The preview writes nothing to either database, and its counts are those
// of the import's report that follows it; a second import of the same
// folder finds every person already there.
TEST_P(PreviewAndVerify, PreviewTellsWhatTheImportThenDoes) {
  Databases dbs;
  const Lines originBefore = everything(dbs.origin);
  const Lines destinationBefore = everything(dbs.destination);
  // No folder is selected in the script; folder 1 is the only one Databases adds on each side.
  const std::string connect = "origin " + name(dbs.origin) + "\ndestination " +
                              name(dbs.destination) + "\n";
  const scenario::Result previewed = scenario::run(connect + kPreview);
  EXPECT_EQ(scenario::linesStartingWith(previewed, {"status: Aper"}).back(),
            "status: Aperçu terminé.")
      << previewed.output;
  // Compared inside EXPECT_TRUE, so that a failure does not print two whole databases. Both checks
  // come before the import, which does write to the destination.
  EXPECT_TRUE(everything(dbs.origin) == originBefore);
  EXPECT_TRUE(everything(dbs.destination) == destinationBefore);

  const scenario::Result imported = scenario::run(connect + "click Importer\n");
  ASSERT_EQ(importtest::runLines(imported.lines).back(),
            "status: Importation terminée.")
      << imported.output;
  // Table by table, with the rows left out: the same figures.
  Lines planned = reportOf(previewed), done = reportOf(imported);
  // Keeps the lines before the first one on people already present, which the import's report is
  // not expected to have. If there is none, find_if gives end() and the whole report stays.
  planned.resize(std::find_if(planned.begin(), planned.end(),
                              [](const std::string& line) {
                                return line.rfind("Personnes", 0) == 0;
                              }) -
                 planned.begin());
  done.resize(done.size() - 2);  // how it ended, how long it took
  for (std::string& line : done) {
    // Searching for the stem also finds its plural: a line ending in "150 copiés" becomes "150 à
    // copier", the preview's wording. Detail lines such as "  1 non copié : ..." contain the stem
    // too, but their indent leaves them unchanged.
    const std::size_t at = line.find(" copié");
    if (line.rfind("  ", 0) != 0 && at != std::string::npos)
      line = line.substr(0, at) + " à copier";
  }
  EXPECT_EQ(planned, done);

  // Everyone the run copied is now there: a second import would double them.
  const scenario::Result again = scenario::run(connect + kPreview);
  const Lines second = reportOf(again);
  const std::string copied = std::to_string(
      importtest::reportedTables(imported.lines)["INDIVIDU"].copied);
  // Whole lines are compared, so the number must be exactly the count of individuals the import
  // reported.
  EXPECT_NE(std::find(second.begin(), second.end(),
                      "Personnes peut-être déjà présentes dans le dossier de "
                      "destination : " +
                          copied),
            second.end())
      << again.output;
  EXPECT_NE(std::find(second.begin(), second.end(), "Importation déjà faite :"),
            second.end());
  // Only the start is checked, as the estimate itself can vary.
  EXPECT_EQ(second.back().rfind("Durée estimée : environ ", 0), 0u);
}

// Right after the import nothing differs; a date changed since and a row
// deleted since are exactly what the verification finds.
TEST_P(PreviewAndVerify, VerificationFindsExactlyWhatChanged) {
  Databases dbs(80);
  const std::string connect = "origin " + name(dbs.origin) + "\ndestination " +
                              name(dbs.destination) + "\n";
  const scenario::Result imported = scenario::run(connect + "click Importer\n");
  ASSERT_EQ(importtest::runLines(imported.lines).back(),
            "status: Importation terminée.");
  // The verification gives one figure for all tables together, so the copied rows of each table
  // are added up.
  std::int64_t copied = 0;
  for (const auto& [table, counts] : importtest::reportedTables(imported.lines))
    copied += counts.copied;
  // The choice is given before the menu command that asks for it. It names the origin as the
  // import was connected to it, through the server or not.
  const std::string verify =
      connect + "choose " + name(dbs.origin) +
      " dossier 1 dans dossier 1\nmenu &Vérifier une importation\n";

  scenario::Result result = scenario::run(verify);
  EXPECT_EQ(reportOf(result),
            Lines{"Importation vérifiée : " + std::to_string(copied) +
                  " lignes identiques."})
      << result.output;
  EXPECT_EQ(scenario::linesStartingWith(result, {"status: "}).back(),
            "status: Importation vérifiée.");

  // Kept outside the block because the expected report quotes them after the connection is closed.
  std::string event, association, date;
  {
    auto db = open(dbs.destination);
    // The destination folder also holds people of its own, so the join keeps to individuals that
    // carry an import id. The date must not be null, since the report is expected to quote the old
    // text.
    event = value(*db,
                  "select min(e.EV_IND_CLEF) from EVENEMENTS_IND e join "
                  "INDIVIDU i on i.CLE_FICHE=e.EV_IND_KLE_FICHE where "
                  "i.ID_IMPORT_GEDCOM is not null and e.EV_IND_DATE_WRITEN "
                  "is not null");
    // The folder held rows before the import, so the highest key picks one written last, by the
    // run.
    association = value(*db,
                        "select max(ASSOC_CLEF) from T_ASSOCIATIONS where "
                        "ASSOC_KLE_DOSSIER=1");
    // Read before the update: it still equals the origin's value, which the report shows beside
    // the new one.
    date = value(*db,
                 "select EV_IND_DATE_WRITEN from EVENEMENTS_IND where "
                 "EV_IND_CLEF=" +
                     event);
    db->executeImmediate(
        "update EVENEMENTS_IND set EV_IND_DATE_WRITEN='1 JAN 1700' where "
        "EV_IND_CLEF=" +
        event);
    db->executeImmediate("delete from T_ASSOCIATIONS where ASSOC_CLEF=" +
                         association);
    // Without the commit, the verification's own connection would not see either change.
    db->commit();
  }
  result = scenario::run(verify);
  // One changed column and one missing row make 2 differences. The parentheses around the list
  // keep the macro from splitting it at its commas.
  EXPECT_EQ(
      reportOf(result),
      (Lines{"Différences : 2",
             "EVENEMENTS_IND " + event + " EV_IND_DATE_WRITEN : origine «" +
                 date + "» ; destination «1 JAN 1700»",
             "T_ASSOCIATIONS " + association + " : absente de la destination"}))
      << result.output;
  EXPECT_EQ(scenario::linesStartingWith(result, {"status: "}).back(),
            "status: Différences trouvées.");
}

// Bool() yields false and true, so each test runs embedded and through the server.
INSTANTIATE_TEST_SUITE_P(Import, PreviewAndVerify, ::testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "Server" : "Embedded";
                         });

// What the verification needs: the run's origin connected, and the run's
// record on this computer.
TEST(VerifyImport, NeedsTheOriginAndTheRecord) {
  Databases dbs(20);
  const std::string connect =
      "origin " + dbs.origin + "\ndestination " + dbs.destination + "\n";
  ASSERT_EQ(
      importtest::runLines(scenario::run(connect + "click Importer\n").lines)
          .back(),
      "status: Importation terminée.");
  // Gives only the origin's path, without the folders that follow it in the run's full text.
  const std::string choose =
      "choose " + dbs.origin + "\nmenu &Vérifier une importation\n";
  const auto message = [](const scenario::Result& result) {
    return scenario::linesStartingWith(result, {"message:"});
  };
  // The script leaves out the origin line, so only the destination is connected and the message
  // has to name the missing database.
  scenario::Result result =
      scenario::run("destination " + dbs.destination + "\n" + choose);
  // The player shows line breaks as the characters \r\n, hence the doubled backslashes.
  EXPECT_EQ(message(result),
            Lines{"message: Vérification impossible\\r\\nConnectez la base "
                  "d'origine de cette importation :\\r\\n" +
                  dbs.origin})
      << result.output;
  testsupport::TempDir elsewhere(testsupport::Reach::Private);
  scenario::RunOptions noRecord;
  // Both databases are connected this time and the run can still be chosen from the destination;
  // only the data folder differs, and the new one is empty.
  noRecord.dataHome = elsewhere.path().string();
  result = scenario::run(connect + choose, noRecord);
  EXPECT_EQ(message(result),
            Lines{"message: Vérification impossible\\r\\nAucun relevé de "
                  "cette importation sur cet ordinateur."})
      << result.output;
}

// A destination on a disk too small for the import: the preview's first
// line says so.
TEST(PreviewImport, WarnsWhenTheDiskIsTooSmall) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small disk";
  Databases dbs(400);
  testsupport::TempDir dir;
  // Declared after dir, so it is destroyed before the folder that contains its mount point.
  importtest::SmallDisk disk(dir.path() / "disque", 16);
  if (!disk.mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  const std::string destination = disk.file("destination.fdb");
  // The database is built on the ordinary disk and copied over, and the space is filled only
  // afterwards, as the copy itself needs room.
  std::filesystem::copy_file(dbs.destination, destination);
  disk.leaveFree(1 << 16);
  const scenario::Result result =
      scenario::run("origin " + dbs.origin + "\ndestination " + destination +
                    "\n" + kPreview);
  const Lines report = reportOf(result);
  ASSERT_FALSE(report.empty()) << result.output;
  EXPECT_EQ(report.front(), "ATTENTION : place insuffisante");
  EXPECT_NE(
      std::find_if(report.begin(), report.end(),
                   [](const std::string& line) {
                     // The space needed depends on the data, so only the start of that text is
                     // fixed, while the little space left must show as 0 Mo.
                     return line.rfind("Place nécessaire : environ ", 0) == 0 &&
                            line.find(
                                " ; libre sur le disque de la base "
                                "de destination : 0 Mo") != std::string::npos;
                   }),
      report.end())
      << result.output;
}

}  // namespace
