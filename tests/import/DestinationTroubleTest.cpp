// What ends a run whatever the stage's guard: the destination's disk full,
// its file deleted or replaced while connected. The run goes back to its last
// commit, says "Importation interrompue." and why, in French, and leaves its
// marker unfinished, so that the next import asks about it.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ImportSupport.h"
#include "ScenarioRunner.h"
#include "SmallDisk.h"
#include "TestDatabase.h"
#include "database/Connection.h"
#include "database/Text.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using importtest::open;
using importtest::rows;
using importtest::SmallDisk;
using importtest::value;
using Lines = std::vector<std::string>;

const std::string kInterrupted = "status: Importation interrompue.";
// The question about an unfinished run, up to the rows it tells.
const std::string kUnfinished =
    "confirm: Importation interrompue | ATTENTION\\r\\nUne importation "
    "précédente dans ce dossier\\r\\nne s'est pas terminée ; il peut être "
    "incomplet.\\r\\nRetirer supprimera ce qu'elle a écrit :";

void build(const std::string& path, const std::string& script) {
  database::Connection connection;
  connection.setDatabaseName(path);
  testdb::createDatabase(connection);
  testdb::addFolder(connection, "Famille", 1);
  if (!script.empty())
    testdb::runScript(connection, database::toLatin1(script));
  connection.disconnect();
}

// One individual with a birth and a picture, then many rows of one stage's
// table, each large enough to fill pages: `count` sources of 8 kB of text,
// or `count` links on the picture.
std::string treeWith(const char* table, int count) {
  std::string script = R"sql(
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (10,1,'DURAND','Pierre');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (40,10,1,'BIRT');
INSERT INTO MULTIMEDIA (MULTI_CLEF,MULTI_INFOS,MULTI_DOSSIER) VALUES (70,'photo',1);
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN
  WHILE (I < )sql" + std::to_string(count) +
                       ") DO BEGIN\n";
  if (std::string(table) == "SOURCES_RECORD")
    script +=
        "    INSERT INTO SOURCES_RECORD (ID,SOURCE_PAGE,DATA_ID,KLE_DOSSIER,"
        "TYPE_TABLE,TEXTE) VALUES (1000 + :I, 'page', 40, 1, 'I', "
        "RPAD('', 8000, UUID_TO_CHAR(GEN_UUID())));\n";
  else
    script +=
        "    INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,"
        "MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) "
        "VALUES (1000 + :I, 70, 10, 10, 'I', :I, 1, 'I');\n";
  script += "    I = I + 1;\n  END\nEND^\nSET TERM ; ^\n";
  return script;
}

struct DiskFullCase {
  const char* name;
  const char* table;  // the stage that fills the disk
  int rows;
  bool server;
};

void PrintTo(const DiskFullCase& c, std::ostream* os) { *os << c.name; }

class DestinationDiskFull : public ::testing::TestWithParam<DiskFullCase> {};

// The destination's disk fills while a guarded stage writes: not what the
// stage's message describes. The run ends as a lost connection ends it, with
// the cause in French and the engine's text below; the next import asks
// about the unfinished run.
TEST_P(DestinationDiskFull, EndsTheRunEvenInAGuardedStage) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small disk";
  const DiskFullCase& c = GetParam();
  if (c.server) SKIP_WITHOUT_SERVER();
  testsupport::TempDir dir;
  SmallDisk disk(dir.path() / "disque", 16);
  if (!disk.mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  const std::string origin = dir.file("o.fdb");
  const std::string destination =
      c.server ? testsupport::throughServer(disk.file("d.fdb"))
               : disk.file("d.fdb");
  build(origin, treeWith(c.table, c.rows));
  build(destination, "");
  // A small page cache: the pages reach the disk while the stage runs.
  ASSERT_EQ(
      std::system(
          ("gfix -buffers 64 " + destination + " >/dev/null 2>&1").c_str()),
      0);
  disk.leaveFree(1 << 20);

  const std::string script =
      importtest::importScript(origin, 1, destination, 1);
  const scenario::Result result = scenario::run(script);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const Lines lines = importtest::runLines(result.lines);
  ASSERT_GE(lines.size(), 2u) << result.output;
  EXPECT_NE(
      std::find(lines.begin(), lines.end(),
                "status: Importation " + std::string(c.table) + " en cours..."),
      lines.end())
      << result.output;
  // No guarded stage's message: the run ended.
  for (const std::string& line : lines)
    EXPECT_NE(line.rfind("message:", 0), 0u) << line;
  EXPECT_EQ(lines[lines.size() - 2], kInterrupted) << result.output;
  EXPECT_EQ(lines.back().rfind("error: Erreur BASE : Le disque de la base "
                               "de destination est plein.\\r\\n",
                               0),
            0u)
      << lines.back();
  EXPECT_NE(lines.back().find("No space left on device"), std::string::npos)
      << lines.back();
  const auto report = scenario::linesStartingWith(result, {"report:"});
  ASSERT_GE(report.size(), 2u) << result.output;
  EXPECT_EQ(report[report.size() - 2].rfind(
                "report: Importation interrompue : Erreur BASE : Le disque", 0),
            0u)
      << report[report.size() - 2];

  disk.giveSpaceBack();
  {
    auto db = open(destination);
    // Back to the commit after the associations: the individual stayed,
    // nothing of the stage that filled the disk.
    EXPECT_EQ(rows(*db,
                   "select (select count(*) from INDIVIDU), (select count(*) "
                   "from SOURCES_RECORD), (select count(*) from "
                   "MEDIA_POINTEURS) from RDB$DATABASE"),
              Lines{"1 | 0 | 0"});
    EXPECT_EQ(value(*db, "select IG_PATH from T_IMPORT_GEDCOM")
                  .rfind("Importation non terminée", 0),
              0u);
  }
  const scenario::Result next = scenario::run("answer Annuler\n" + script);
  const Lines asked = scenario::linesStartingWith(next, {"confirm:"});
  ASSERT_EQ(asked.size(), 1u) << next.output;
  EXPECT_EQ(asked[0].rfind(kUnfinished, 0), 0u) << asked[0];
  EXPECT_EQ(asked[0].substr(asked[0].size() - 11), " -> Annuler");
}

INSTANTIATE_TEST_SUITE_P(
    Import, DestinationDiskFull,
    ::testing::Values(
        DiskFullCase{"SourcesEmbedded", "SOURCES_RECORD", 400, false},
        DiskFullCase{"SourcesThroughTheServer", "SOURCES_RECORD", 400, true},
        DiskFullCase{"MediaLinksEmbedded", "MEDIA_POINTEURS", 40000, false}),
    testsupport::CaseName());

struct FileGoneCase {
  const char* name;
  testsupport::Route route;
  bool replaced;
  const char* message;
};

void PrintTo(const FileGoneCase& c, std::ostream* os) { *os << c.name; }

class DestinationFileGone : public ::testing::TestWithParam<FileGoneCase> {};

// The destination's file deleted, or replaced by another, after the
// connection opened it: the rows would go into a file that is no longer the
// database. The run stops before writing anything.
TEST_P(DestinationFileGone, EndsTheRunBeforeItWrites) {
  using namespace std::chrono_literals;
  const FileGoneCase& c = GetParam();
  SKIP_WITHOUT_ROUTE(c.route);
  const bool server = c.route == testsupport::Route::LocalServer;
  testsupport::TempDir dir(testsupport::reachOf(c.route));
  const std::string origin = dir.file("o.fdb");
  const std::string destination = dir.file("d.fdb");
  const std::string other = dir.file("autre.fdb");
  build(origin, treeWith("SOURCES_RECORD", 2));
  build(destination, "");
  build(other, "");
  scenario::Background player(
      "origin " + origin + "\nselect-origin 1\ndestination " + destination +
          "\nselect-destination 1\nwait 3000\nclick Importer\n",
      {.localServer = server});
  ASSERT_TRUE(
      player.waitForLine("status: Base de destination connectée.", 60s));
  if (c.replaced)
    fs::rename(other, destination);
  else
    fs::remove(destination);
  const scenario::Result result = player.wait();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const Lines lines = importtest::runLines(result.lines);
  ASSERT_GE(lines.size(), 2u) << result.output;
  EXPECT_EQ(lines[lines.size() - 2], kInterrupted) << result.output;
  EXPECT_EQ(lines.back().rfind(c.message, 0), 0u) << lines.back();
  if (c.replaced) {
    // The file now at the path was not written to either.
    auto db = open(destination);
    EXPECT_EQ(value(*db, "select count(*) from T_IMPORT_GEDCOM"), "0");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Import, DestinationFileGone,
    ::testing::Values(
        FileGoneCase{"DeletedEmbedded", testsupport::Route::Embedded, false,
                     "error: Erreur BASE : Le fichier de la base de "
                     "destination a été supprimé depuis sa connexion."},
        FileGoneCase{"ReplacedEmbedded", testsupport::Route::Embedded, true,
                     "error: Erreur BASE : Le fichier de la base de "
                     "destination a été remplacé par un autre depuis sa "
                     "connexion."},
        FileGoneCase{"DeletedThroughTheLocalServer",
                     testsupport::Route::LocalServer, false,
                     "error: Erreur BASE : Le fichier de la base de "
                     "destination a été supprimé depuis sa connexion."}),
    testsupport::CaseName());

// A destination without a column the first stage writes: no guard there,
// the run ends with the cause in French above the engine's text, and the
// report's last line says it without the statement's position lines.
TEST(DestinationWithoutAColumn, EndsTheRunSayingWhatIsMissing) {
  testsupport::TempDir dir;
  const std::string origin = dir.file("o.fdb");
  const std::string destination = dir.file("d.fdb");
  build(origin, treeWith("SOURCES_RECORD", 1));
  build(destination, "ALTER TABLE INDIVIDU DROP SURNOM;");
  const scenario::Result result =
      scenario::run(importtest::importScript(origin, 1, destination, 1));
  const Lines lines = importtest::runLines(result.lines);
  ASSERT_GE(lines.size(), 2u) << result.output;
  EXPECT_EQ(lines[lines.size() - 2], kInterrupted);
  EXPECT_EQ(lines.back().rfind(
                "error: Erreur BASE : Une table, une colonne ou une procédure "
                "attendue manque dans la base.\\r\\n",
                0),
            0u)
      << lines.back();
  EXPECT_NE(lines.back().find("SURNOM"), std::string::npos) << lines.back();
  const auto report = scenario::linesStartingWith(result, {"report:"});
  ASSERT_GE(report.size(), 2u) << result.output;
  const std::string& ending = report[report.size() - 2];
  EXPECT_EQ(ending.rfind("report: Importation interrompue : Erreur BASE : Une "
                         "table",
                         0),
            0u)
      << ending;
  EXPECT_NE(ending.find("SURNOM"), std::string::npos) << ending;
  EXPECT_EQ(ending.find("At "), std::string::npos) << ending;
}

}  // namespace
