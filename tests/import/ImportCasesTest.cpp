// Refusals, the guarded stages and their messages, older layouts, one
// database with two folders, a run ended by an error, and values that must
// travel exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "ImportSupport.h"
#include "ScenarioRunner.h"
#include "TestDatabase.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/Text.h"
#include "support/TestSupport.h"

namespace {

using importtest::open;
using importtest::rows;
using importtest::value;

// Runs the import between small throwaway databases and checks its edges: clicks that are refused,
// stages that fail while the run goes on, errors that end it, and values that must arrive
// unchanged. The tests build an origin and a destination with folders 1 and 2 (one file plays both
// parts in the same-database test), play a scenario script, then judge the printed lines and the
// rows read back. A script is turned into Latin-1 before it runs, and the building connection is
// closed before the scenario opens the file. Guarded stages and refusals are parameter tables, so
// a new case is a new row there.
void build(const std::string& path, const testdb::Options& options,
           const std::string& script) {
  database::Connection connection;
  connection.setDatabaseName(path);
  testdb::createDatabase(connection, options);
  testdb::addFolder(connection, "Famille", 1);
  testdb::addFolder(connection, "Autre", 2);
  if (!script.empty())
    testdb::runScript(connection, database::toLatin1(script));
  connection.disconnect();
}

// The message, error and last status lines of a run.
std::vector<std::string> outcome(const scenario::Result& result) {
  // Messages and errors keep their order, and the progress of the stages is dropped. For the lines
  // status A, message M, status B the result is M, B. When the run's last line is an error, no
  // status is added, so the error stays last in the result.
  std::vector<std::string> out;
  const auto lines = importtest::runLines(result.lines);
  for (const std::string& line : lines)
    if (line.rfind("status:", 0) != 0) out.push_back(line);
  // The test for an empty run must come first, as back() on an empty vector is undefined. It
  // matters for a run that was refused before it printed a line.
  if (!lines.empty() && lines.back().rfind("status:", 0) == 0)
    out.push_back(lines.back());
  return out;
}

// Rows every layout holds: two individuals, an event with two sources, a
// multimedia row.
constexpr const char* kSmall = R"sql(
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (10,1,'DURAND','Pierre');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (11,1,'DURAND','Paul');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (40,10,1,'BIRT');
INSERT INTO SOURCES_RECORD (ID,SOURCE_PAGE,DATA_ID,KLE_DOSSIER,TYPE_TABLE) VALUES (600,'page',40,1,'I');
INSERT INTO SOURCES_RECORD (ID,SOURCE_PAGE,DATA_ID,KLE_DOSSIER,TYPE_TABLE) VALUES (601,'boom',40,1,'I');
INSERT INTO MULTIMEDIA (MULTI_CLEF,MULTI_INFOS,MULTI_DOSSIER) VALUES (70,'photo',1);
)sql";

// Links on an individual and on a source, a name attachment.
constexpr const char* kLinks = R"sql(
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (90,70,10,600,'F',0,1,'F');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (91,70,10,10,'I',0,1,'I');
INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES (10,'Dupont','DURAND',1);
)sql";

// The doubled backslashes make four visible characters, \r\n, and not a line break. The expected
// output holds the break in this escaped form, so a message of two lines remains one entry in the
// list of output lines and can be found by its prefix.
const std::string kSourcesMessage =
    "message: Table SOURCES_RECORD non transférée,\\r\\nvérifier les sources "
    "après importation.";
// Expected for two different causes: an origin without the table (OlderOrigin) and a destination
// that refuses a row (LinkAndNameRefused). The word "absente" therefore does not tell which one
// happened; the detail line in the report does.
const std::string kMediaMessage =
    "message: Table MEDIA_POINTEURS absente,\\r\\nvérifier les médias après "
    "importation.";
// Despite the word "vide", an empty attachment table does not bring this message.
// ImportEmptyFolder copies a folder without attachments and expects no message line at all; here
// the text stands for a failed stage.
const std::string kNamesMessage =
    "message: Table NOM_ATTACHEMENT absente ou vide.";
// This failure costs no rows: NoTagProcedure expects the same counts as AllPresent, with this one
// message before the closing status.
const std::string kTagsMessage =
    "message: Procédure PROC_MAJ_TAGS absente de la nouvelle base.\\r\\n"
    "Présente à partir de la version de base 5.055 seulement.";
// Also the last status of a run in which guarded stages failed, so it shows that the run reached
// its end and not that all tables were copied. The counts and the report have to prove the rest.
const std::string kDone = "status: Importation terminée.";

// One row of the table below: how both databases are built, what the run must print and what must
// be in the destination afterwards. A case provokes its failure through the options (a layout
// lacking tables or the procedure) or through the destination script (a constraint or a dropped
// column).
struct GuardCase {
  // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores and demands that names differ within the suite.
  const char* name;
  testdb::Options origin;
  // Runs once the tables and both folders exist, so it can insert rows for folder 1 or 2 right
  // away. An empty string runs nothing.
  std::string originScript;
  testdb::Options destination;
  // Applied before the import starts. The cases use it to add a check or to drop a column, which
  // makes one or two chosen stages fail and leaves the others alone.
  std::string destinationScript;
  // Stage messages in the order of the stages, with kDone as the last entry. The test body relies
  // on that shape: it takes size() - 1 as the number of failures the report must name.
  std::vector<std::string> expected;
  // Destination rows of folder 1 afterwards: individuals, individual
  // sources, media links, name attachments.
  std::vector<std::string> counts;
};

// The case's name, not its bytes, in the test list and in failures.
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

// RDB$DATABASE is Firebird's table of exactly one row, so the four subselects come back as a
// single row such as "2 | 2 | 2 | 1". The filter on TYPE_TABLE leaves family sources out of the
// second figure.
const std::string kCounts =
    "select (select count(*) from INDIVIDU where KLE_DOSSIER=1), "
    "(select count(*) from SOURCES_RECORD where KLE_DOSSIER=1 and "
    "TYPE_TABLE='I'), (select count(*) from MEDIA_POINTEURS where "
    "MP_KLE_DOSSIER=1), (select count(*) from NOM_ATTACHEMENT where "
    "KLE_DOSSIER=1) from RDB$DATABASE";

// Holds no state. Each case builds its two databases in a TempDir of its own, so the cases can run
// alone or in any order.
class GuardedStages : public ::testing::TestWithParam<GuardCase> {};

// One body for the cases that complete with a message and for the one that completes without. It
// compares three accounts of the same run: what was shown while it ran, what the destination
// holds, and what the final report claims. A stage that was undone in the database but still
// counted in the report would pass the first two and fail the third.
TEST_P(GuardedStages, ShowTheirMessageAndTheRunCompletes) {
  const GuardCase& c = GetParam();
  testsupport::TempDir dir;
  const std::string origin = dir.file("o.fdb"), destination = dir.file("d.fdb");
  build(origin, c.origin, c.originScript);
  build(destination, c.destination, c.destinationScript);
  const auto result =
      scenario::run(importtest::importScript(origin, 1, destination, 1));
  // A failed guarded stage is not a failed run: the player must still end with 0. The whole output
  // is attached, because the stage that went wrong can be read from it.
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // Equality of the whole list, so an additional message fails the case just as a missing one
  // does, and so does a wrong order of stages.
  EXPECT_EQ(outcome(result), c.expected) << result.output;
  auto db = open(destination);
  EXPECT_EQ(rows(*db, kCounts), c.counts);
  // Asked in the failing cases as well as in AllPresent: whichever stage fell out, the completed
  // run must end with TQ_CONSANG empty.
  EXPECT_EQ(value(*db, "select count(*) from TQ_CONSANG"), "0");

  // The report names each failed stage, the server's own text below it
  // without the lines that place the failure in the program's statements,
  // and counts only what stayed.
  const auto report = scenario::linesStartingWith(result, {"report:"});
  std::vector<std::string> failures;
  for (std::size_t i = 0; i < report.size(); ++i)
    if (report[i].rfind("report: Échec : ", 0) == 0) {
      failures.push_back(report[i]);
      // ASSERT and not EXPECT, because the next lines read report[i + 1], which would lie past the
      // end if a failure line closed the report.
      ASSERT_LT(i + 1, report.size());
      // Three blanks after the colon mark a detail line that belongs to the line above it. The
      // check below for a greater length makes sure that some text follows the blanks.
      EXPECT_EQ(report[i + 1].rfind("report:   ", 0), 0u) << report[i + 1];
      EXPECT_GT(report[i + 1].size(), std::string("report:   ").size());
      EXPECT_EQ(report[i + 1].find("At block line"), std::string::npos)
          << report[i + 1];
    }
  // The entries of expected are the stage messages plus kDone. For OlderOrigin that is 3 - 1 = 2
  // failure lines, for AllPresent 1 - 1 = 0.
  EXPECT_EQ(failures.size(), c.expected.size() - 1) << result.output;
  const auto reported = importtest::reportedTables(result.lines);
  // Puts the report's figures into the format of kCounts. A stage that was rolled back must report
  // 0 even if some of its rows had been written: LinkAndNameRefused wants "2 | 2 | 0 | 0". The
  // second figures agree because these scripts have no family events; the report's SOURCES_RECORD
  // figure includes family sources, which kCounts filters out. Rows with family events added to
  // these scripts would break the comparison.
  EXPECT_EQ(std::to_string(reported.at("INDIVIDU").copied) + " | " +
                std::to_string(reported.at("SOURCES_RECORD").copied) + " | " +
                std::to_string(reported.at("MEDIA_POINTEURS").copied) + " | " +
                std::to_string(reported.at("NOM_ATTACHEMENT").copied),
            c.counts.front());
}

// The default layout, with which AllPresent completes without any message.
const testdb::Options kCurrent{};
// Version and procedure are set together, so the database states a version older than 5.055 and
// also lacks what came with it. Fields not named here keep their defaults.
const testdb::Options kWithoutTags{.version = "5.000",
                                   .withTagProcedure = false};

// How the counts come about: AllPresent copies individuals 10 and 11, sources 600 and 601, links
// 90 and 91 and one attachment, hence "2 | 2 | 2 | 1". If the sources stage fails, 600 goes as
// well as 601; link 90 points at source 600 and is left out, link 91 points at an individual and
// stays, hence "2 | 0 | 1 | 1". The closing lambda takes the last part of the test name from the
// case.
INSTANTIATE_TEST_SUITE_P(
    Import, GuardedStages,
    ::testing::Values(
        GuardCase{"AllPresent",
                  kCurrent,
                  std::string(kSmall) + kLinks,
                  kCurrent,
                  "",
                  {kDone},
                  {"2 | 2 | 2 | 1"}},
        // The older origin lacks the link and attachment tables: read errors
        // on the origin side; its missing optional columns say nothing.
        GuardCase{"OlderOrigin",
                  testdb::olderOptions(),
                  kSmall,
                  kCurrent,
                  "",
                  {kMediaMessage, kNamesMessage, kDone},
                  {"2 | 2 | 0 | 0"}},
        // A destination older than 5.055 lacks the tag procedure.
        GuardCase{"NoTagProcedure",
                  kCurrent,
                  std::string(kSmall) + kLinks,
                  kWithoutTags,
                  "",
                  {kTagsMessage, kDone},
                  {"2 | 2 | 2 | 1"}},
        // Inserts the destination refuses: each stage goes back to the
        // commit before it, so the link on the individual, written before
        // the refused one, is gone too.
        GuardCase{"LinkAndNameRefused",
                  kCurrent,
                  std::string(kSmall) + kLinks,
                  kCurrent,
                  "ALTER TABLE MEDIA_POINTEURS ADD CONSTRAINT CK_MP CHECK "
                  "(MP_TYPE_IMAGE <> 'F');"
                  "ALTER TABLE NOM_ATTACHEMENT ADD CONSTRAINT CK_NA CHECK "
                  "(NOM <> 'Dupont');",
                  {kMediaMessage, kNamesMessage, kDone},
                  {"2 | 2 | 0 | 0"}},
        // A source the destination refuses: the whole stage goes back to
        // the commit after the associations, the link on the source has no
        // mapping left, the rest goes on.
        // A destination without a column the stage writes: the stage's
        // own message, as for any table or column absent.
        GuardCase{"SourceColumnMissing",
                  kCurrent,
                  std::string(kSmall) + kLinks,
                  kCurrent,
                  "ALTER TABLE SOURCES_RECORD DROP EVEN_ROLE;",
                  {kSourcesMessage, kDone},
                  {"2 | 0 | 1 | 1"}},
        GuardCase{"SourceRefused",
                  kCurrent,
                  std::string(kSmall) + kLinks,
                  kCurrent,
                  "ALTER TABLE SOURCES_RECORD ADD CONSTRAINT CK_BOOM CHECK "
                  "(SOURCE_PAGE IS NULL OR SOURCE_PAGE <> 'boom');",
                  {kSourcesMessage, kDone},
                  {"2 | 0 | 1 | 1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The origin lacks columns that the destination has. The import must fill them with null and say
// nothing about it, while the absent tables do bring their messages.
TEST(ImportOlderOrigin, LeavesTheOptionalColumnsNull) {
  testsupport::TempDir dir;
  const std::string origin = dir.file("o.fdb"), destination = dir.file("d.fdb");
  // The added rows give each of the tables read below something to copy, and they hang on kSmall:
  // address 80 on individual 10, union 20 on individuals 10 and 11, family event 30 on union 20.
  // Without the union the family event would not be copied and the last query would come back
  // empty.
  build(origin, testdb::olderOptions(),
        std::string(kSmall) +
            "INSERT INTO ADRESSES_IND (ADR_CLEF,ADR_KLE_DOSSIER,ADR_KLE_IND,"
            "ADR_VILLE) VALUES (80,1,10,'Paris');"
            "INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,"
            "KLE_DOSSIER) VALUES (20,10,11,1);"
            "INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,"
            "EV_FAM_KLE_DOSSIER,EV_FAM_TYPE) VALUES (30,20,1,'MARR');");
  build(destination, {}, "");
  const auto result =
      scenario::run(importtest::importScript(origin, 1, destination, 2));
  // The two messages are for the absent link and attachment tables. No third one may appear for
  // the columns. ASSERT, since nulls in the destination prove little if the run did not get
  // through.
  ASSERT_EQ(outcome(result),
            (std::vector<std::string>{kMediaMessage, kNamesMessage, kDone}));
  auto db = open(destination);
  // The rows went from folder 1 into folder 2, which is why the queries filter on 2. The sign ∅ is
  // how a null is written in the result, so it can be told from an empty text. The order by is
  // needed, as SQL promises no order without it.
  EXPECT_EQ(
      rows(*db,
           "select PRENOM, NCHI, NMR, CLE_FIXE from INDIVIDU where "
           "KLE_DOSSIER=2 order by PRENOM"),
      (std::vector<std::string>{"Paul | ∅ | ∅ | ∅", "Pierre | ∅ | ∅ | ∅"}));
  EXPECT_EQ(rows(*db,
                 "select ADR_VILLE, ADR_PHOTO, ADR_WEB, ADR_MEMO, ADR_SUBD, "
                 "ADR_LATITUDE, ADR_LONGITUDE from ADRESSES_IND where "
                 "ADR_KLE_DOSSIER=2"),
            std::vector<std::string>{"Paris | ∅ | ∅ | ∅ | ∅ | ∅ | ∅"});
  EXPECT_EQ(rows(*db,
                 "select EV_IND_TYPE, EV_IND_ORDRE, EV_IND_HEURE, "
                 "EV_IND_TITRE_EVENT, EV_IND_LATITUDE, EV_IND_LONGITUDE "
                 "from EVENEMENTS_IND where EV_IND_KLE_DOSSIER=2"),
            std::vector<std::string>{"BIRT | ∅ | ∅ | ∅ | ∅ | ∅"});
  // The first column proves that the event itself arrived; the seven after it have no counterpart
  // in the older origin.
  EXPECT_EQ(rows(*db,
                 "select EV_FAM_TYPE, EV_FAM_ORDRE, EV_FAM_HEURE, "
                 "EV_FAM_TITRE_EVENT, EV_FAM_LATITUDE, EV_FAM_LONGITUDE, "
                 "EV_FAM_DESCRIPTION, EV_FAM_CAUSE from EVENEMENTS_FAM where "
                 "EV_FAM_KLE_DOSSIER=2"),
            std::vector<std::string>{"MARR | ∅ | ∅ | ∅ | ∅ | ∅ | ∅ | ∅"});
}

// ---------------------------------------------------------------------------

struct RefusalCase {
  // Under the same rule as in GuardCase: unique, and made of letters, digits and underscores.
  const char* name;
  std::string script;  // $O origin path, $D destination path
  // Compared with the end of the output, so lines printed earlier need not be listed. What is
  // listed must be the very last lines, with no gap between them.
  std::vector<std::string>
      expected;  // message and status lines after the click
};

// GoogleTest finds this overload through the type's own namespace, so it has to stay beside
// RefusalCase. Without it a failure would print the raw bytes of the object.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Fills the paths into a case's script, which is written before the temporary directory exists.
// The search goes on behind the inserted text, so the loop ends even if a path contained the
// marker itself. With origin /t/o.fdb, the text "destination $O/../o.fdb" becomes "destination
// /t/o.fdb/../o.fdb".
std::string substitute(std::string text, const std::string& origin,
                       const std::string& destination) {
  for (auto [from, to] :
       {std::pair<std::string, std::string>{"$O", origin}, {"$D", destination}})
    for (auto at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  return text;
}

class Preconditions : public ::testing::TestWithParam<RefusalCase> {};

// Covers setups that must be refused and near neighbours of them that must run. A refusal is a
// message in the window, so the exit code is 0 in both kinds.
TEST_P(Preconditions, RefuseOrRunAsTheirRulesSay) {
  const RefusalCase& c = GetParam();
  testsupport::TempDir dir;
  const std::string origin = dir.file("o.fdb"), destination = dir.file("d.fdb");
  build(origin, {}, kSmall);
  build(destination, {}, "");
  // The click is added here for all cases. A case's script must therefore be empty or end with a
  // line break, or the click would run into its last line.
  const auto result = scenario::run(substitute(c.script, origin, destination) +
                                    "click Importer\n");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const auto lines =
      scenario::linesStartingWith(result, {"status:", "message:", "error:"});
  // Keeps lines.end() - expected.size() inside the vector; with fewer lines than expected the
  // iterator would lie before the beginning.
  ASSERT_GE(lines.size(), c.expected.size()) << result.output;
  EXPECT_EQ(
      std::vector<std::string>(lines.end() - c.expected.size(), lines.end()),
      c.expected)
      << result.output;
}

// The refusal looks at the pair of database name and folder. Neither side selects a folder in
// SameDatabaseSameFolder, and the two count as identical, so both start on the same one; selecting
// folder 2 as destination is enough to let the run start. In the two cases that run, the
// attachment status directly followed by kDone also shows that this stage had no message.
INSTANTIATE_TEST_SUITE_P(
    Import, Preconditions,
    ::testing::Values(
        RefusalCase{"NothingConnected",
                    "",
                    {"message: Opération interdite\\r\\nDossier d'origine ou "
                     "de destination non défini"}},
        RefusalCase{"OriginOnly",
                    "origin $O\n",
                    {"status: Base d'origine connectée.",
                     "message: Opération interdite\\r\\nDossier d'origine ou "
                     "de destination non défini"}},
        RefusalCase{"SameDatabaseSameFolder",
                    "origin $O\ndestination $O\n",
                    {"status: Base de destination connectée.",
                     "message: Importation interdite\\r\\nDossiers d'origine "
                     "et de destination identiques"}},
        // Another spelling of the same file is another database name.
        RefusalCase{"SameFileOtherSpelling",
                    "origin $O\ndestination $O/../o.fdb\n",
                    {"status: Importation NOM_ATTACHEMENT en cours...", kDone}},
        RefusalCase{
            "SameDatabaseOtherFolder",
            "origin $O\ndestination $O\nselect-destination 2\n",
            {"status: Importation NOM_ATTACHEMENT en cours...", kDone}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

TEST(ImportSameDatabase, CopiesOneFolderIntoAnother) {
  // One file plays both parts, so the copies stand beside the originals in the same tables. A key
  // that was not translated would still find a row here, namely the original, which a test with
  // two files might not notice.
  testsupport::TempDir dir;
  const std::string path = dir.file("one.fdb");
  build(path, {}, std::string(kSmall) + kLinks);
  const auto result = scenario::run(importtest::importScript(path, 1, path, 2));
  ASSERT_EQ(outcome(result), std::vector<std::string>{kDone}) << result.output;
  auto db = open(path);
  // The two graphs are compared, not raw rows, since the copies have keys of their own. The flag
  // asks for folder 1 in the form that a copy of it should have.
  EXPECT_EQ(importtest::folderGraph(*db, 2),
            importtest::folderGraph(*db, 1, /*asImported=*/true));
  // Two empty graphs would be equal too; this makes sure that there was something to compare.
  EXPECT_FALSE(importtest::folderGraph(*db, 2).empty());
}

// A union without a spouse is left out with its family events and their
// sources: the report names each, with what goes with it.
TEST(ImportUnionWithoutSpouse, IsNamedWithWhatItTakesAlong) {
  testsupport::TempDir dir;
  const std::string origin = dir.file("o.fdb"), destination = dir.file("d.fdb");
  build(origin, {}, R"sql(
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (20,NULL,NULL,1);
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE,EV_FAM_DATE_WRITEN,EV_FAM_VILLE) VALUES (30,20,1,'MARR','1850','Lyon');
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE) VALUES (31,20,1,'DIV');
)sql");
  build(destination, {}, "");
  const auto result =
      scenario::run(importtest::importScript(origin, 1, destination, 1));
  const auto report = scenario::linesStartingWith(result, {"report:"});
  const auto at = std::find(report.begin(), report.end(),
                            "report:   1 non copié : union sans conjoint");
  ASSERT_NE(at, report.end()) << result.output;
  // The genealogy schema's trigger gave each event its family source.
  EXPECT_EQ(*(at + 1),
            "report:     union n° 20, avec 2 événements familiaux (MARR 1850 "
            "Lyon, DIV) et 2 sources");
}

// Folder 2 of the origin exists but has no rows, as all of kSmall belongs to folder 1. Each stage
// still announces itself once, without numbered lines, and the updates of father and mother do not
// appear.
TEST(ImportEmptyFolder, ShowsEveryStageAndCompletes) {
  testsupport::TempDir dir;
  const std::string origin = dir.file("o.fdb"), destination = dir.file("d.fdb");
  build(origin, {}, kSmall);
  build(destination, {}, "");
  const auto result =
      scenario::run(importtest::importScript(origin, 2, destination, 1));
  // This line comes four times, once for each kind of link: on individuals, on individual events,
  // on family events and on sources. The sources line comes twice, for family sources and for
  // individual ones.
  const std::string media = "status: Importation MEDIA_POINTEURS en cours...";
  const std::string sources = "status: Importation SOURCES_RECORD en cours...";
  EXPECT_EQ(importtest::runLines(result.lines),
            (std::vector<std::string>{
                "status: Importation en cours....",
                "status: Importation INDIVIDU en cours...",
                "status: Importation MULTIMEDIA en cours...",
                "status: Importation ADRESSES_IND en cours...",
                "status: Importation EVENEMENTS_IND en cours...",
                "status: Importation T_UNION en cours...",
                "status: Importation EVENEMENTS_FAM en cours...",
                "status: Importation T_ASSOCIATIONS à ev.individuels en "
                "cours...",
                "status: Importation T_ASSOCIATIONS à ev.familiaux en "
                "cours...",
                sources, sources, media, media, media, media,
                "status: Importation NOM_ATTACHEMENT en cours...", kDone}));
  auto db = open(destination);
  // The marker row is written even if nothing was copied, and it names both folders by their
  // numbers.
  EXPECT_EQ(rows(*db, "select IG_PATH from T_IMPORT_GEDCOM"),
            std::vector<std::string>{origin + " dossier 2 dans dossier 1"});
}

// ---------------------------------------------------------------------------
// A run ended by an error before its first commit.

constexpr const char* kRefusedIndividual = R"sql(
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (10,1,'DURAND','Pierre');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (11,1,'INTERDIT','Paul');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (12,2,'MARTIN','Marie');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (40,12,2,'BIRT');
)sql";

// The check refuses individual 11 of the origin, which comes after individual 10, so one row has
// already been written when the error comes. The row ANCIEN was there before and must survive the
// rollback.
constexpr const char* kDestinationCheck = R"sql(
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (1,1,'ANCIEN','Jean');
ALTER TABLE INDIVIDU ADD CONSTRAINT CK_NOM CHECK (NOM IS NULL OR NOM <> 'INTERDIT');
)sql";

// The state of a destination as plain values, for a comparison before and after a run. The counts
// cover the tables as a whole, the graphs show the content of the two folders.
struct Snapshot {
  std::vector<std::string> counts, folder1, folder2;
  // The generated comparison goes through all members, so a member added later takes part in it
  // without further work.
  bool operator==(const Snapshot&) const = default;
};

// The connection ends with the function, so none of the test's own connections is left on the file
// while a scenario works on it.
Snapshot snapshot(const std::string& path) {
  auto db = open(path);
  return {importtest::tableCounts(*db), importtest::folderGraph(*db, 1),
          importtest::folderGraph(*db, 2)};
}

TEST(ImportEndedByError, LeavesTheDestinationAsItWasAndTheWindowUsable) {
  testsupport::TempDir dir;
  const std::string origin = dir.file("o.fdb"), destination = dir.file("d.fdb");
  build(origin, {}, kRefusedIndividual);
  build(destination, {}, kDestinationCheck);
  const Snapshot before = snapshot(destination);

  const auto failed =
      scenario::run(importtest::importScript(origin, 1, destination, 1));
  const auto lines = importtest::runLines(failed.lines);
  ASSERT_GE(lines.size(), 3u) << failed.output;
  // The run stopped where the error came: no later stage, and the status
  // line says so.
  EXPECT_EQ(lines[lines.size() - 3],
            "status: Importation INDIVIDU 2 en cours...");
  EXPECT_EQ(lines[lines.size() - 2], "status: Importation interrompue.");
  EXPECT_EQ(lines.back().rfind("error: ", 0), 0u) << lines.back();
  EXPECT_NE(lines.back().find("CK_NOM"), std::string::npos) << lines.back();
  EXPECT_TRUE(snapshot(destination) == before);
  // The report says what stayed: nothing, as nothing was committed.
  const auto report = scenario::linesStartingWith(failed, {"report:"});
  ASSERT_FALSE(report.empty()) << failed.output;
  EXPECT_EQ(report.front(), "report: Individus (INDIVIDU) : 0 copié");
  EXPECT_EQ(report[report.size() - 2].rfind(
                "report: Importation interrompue : Operation violates", 0),
            0u)
      << failed.output;

  // In one session: the failed run, then another folder imports normally.
  const auto again =
      scenario::run(importtest::importScript(origin, 1, destination, 1) +
                    "select-origin 2\nclick Importer\n");
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_EQ(scenario::linesStartingWith(again, {"status:"}).back(), kDone)
      << again.output;
  auto db = open(destination);
  EXPECT_EQ(rows(*db,
                 "select i.PRENOM, e.EV_IND_TYPE from INDIVIDU i left join "
                 "EVENEMENTS_IND e on e.EV_IND_KLE_FICHE=i.CLE_FICHE where "
                 "i.KLE_DOSSIER=1 order by 1"),
            (std::vector<std::string>{"Jean | ∅", "Marie | BIRT"}));
  EXPECT_EQ(value(*db, "select count(*) from T_IMPORT_GEDCOM"), "1");
}

// An origin row without a column the run needs ends it too; nothing was
// committed yet, and the rows already written go back with the rest.
TEST(ImportEndedByError, OnTheOriginSideRollsTheDestinationBack) {
  testsupport::TempDir dir;
  const std::string origin = dir.file("o.fdb"), destination = dir.file("d.fdb");
  // The column is dropped after the rows are in, so event 40 exists but cannot be read in full.
  // The destination's check plays no part here, since kSmall has no INTERDIT; that script serves
  // for its old row.
  build(origin, {},
        std::string(kSmall) + "ALTER TABLE EVENEMENTS_IND DROP EV_IND_CAUSE;");
  build(destination, {}, kDestinationCheck);
  const Snapshot before = snapshot(destination);
  const auto failed =
      scenario::run(importtest::importScript(origin, 1, destination, 1));
  const auto lines = importtest::runLines(failed.lines);
  ASSERT_GE(lines.size(), 3u) << failed.output;
  // Event 40 is the first one, and by then the individuals and the multimedia row had been
  // written. The unchanged snapshot below thus covers several stages and not just the failing one.
  EXPECT_EQ(lines[lines.size() - 3],
            "status: Importation EVENEMENTS_IND 1 en cours...");
  EXPECT_EQ(lines[lines.size() - 2], "status: Importation interrompue.");
  EXPECT_NE(lines.back().find("EV_IND_CAUSE"), std::string::npos)
      << lines.back();
  EXPECT_TRUE(snapshot(destination) == before);
}

// ---------------------------------------------------------------------------
// Values travel exactly: fractions of a second, every bit of a double, an
// empty blob (not null), binary blobs across segments, Latin-1 bytes, and a
// parameter null in one row and set in the next.

TEST(ImportValues, TravelExactly) {
  testsupport::TempDir dir;
  const std::string origin = dir.file("o.fdb"), destination = dir.file("d.fdb");
  // The values are chosen to betray a detour. PI() and -1e0/3 lose bits if they pass through a
  // shortened decimal text, and the large and tiny numbers lie near the ends of a double's range.
  // The times use Firebird's finest step, a ten-thousandth of a second, and 1858-11-17 is day 0 of
  // its date count. Empty text and NULL change places between the two individuals, so a parameter
  // that kept its previous value would show.
  build(origin, {}, R"sql(
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM,SEXE,NCHI,COMMENT,SOURCE)
  VALUES (10,1,'ÉLOÏSE','Zoé àâçèéêëîïôùûüÿ',NULL,3,'',NULL);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM,SEXE,NCHI,COMMENT,SOURCE)
  VALUES (11,1,'B','deux',2,NULL,NULL,'');
INSERT INTO ADRESSES_IND (ADR_CLEF,ADR_KLE_DOSSIER,ADR_KLE_IND,ADR_LATITUDE,ADR_LONGITUDE,ADR_MEMO,ADR_ADRESSE)
  VALUES (80,1,10,PI(),-1e0/3,'',NULL);
INSERT INTO ADRESSES_IND (ADR_CLEF,ADR_KLE_DOSSIER,ADR_KLE_IND,ADR_LATITUDE,ADR_LONGITUDE,ADR_MEMO,ADR_ADRESSE)
  VALUES (81,1,11,NULL,1e-300,NULL,'');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_HEURE,EV_IND_LATITUDE)
  VALUES (40,10,1,TIMESTAMP '2001-02-03 04:05:06.7891',1.7976931348623157e308);
INSERT INTO MULTIMEDIA (MULTI_CLEF,MULTI_DOSSIER,MULTI_DATE_MODIF) VALUES (70,1,TIMESTAMP '1858-11-17 23:59:59.9999');
)sql");
  {
    // A binary blob of several segments, every byte value included.
    std::string bytes(200000, '\0');
    // Seven and 256 have no common factor, so each full run of 256 bytes holds every value once.
    // The term i / 256 shifts the next run by one: byte 0 is 0, byte 1 is 7, byte 256 is 1.
    // Neighbouring runs differ, so a lost or swapped piece shows up.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
    // Bound as a parameter, because raw bytes with zeros and quotes among them cannot be written
    // as an ordinary SQL string.
    auto db = open(origin);
    database::Query update(*db);
    update.add("update MULTIMEDIA set MULTI_MEDIA=:b where MULTI_CLEF=70");
    update.param("b").setBlob(bytes);
    update.execute();
    // Without the commit the scenario, which works on a connection of its own, would not see the
    // bytes.
    db->commit();
  }
  build(destination, {}, "");
  const auto result =
      scenario::run(importtest::importScript(origin, 1, destination, 1));
  ASSERT_EQ(outcome(result), std::vector<std::string>{kDone}) << result.output;

  auto from = open(origin);
  auto to = open(destination);
  // The same select on both sides, rows in the same order.
  struct Select {
    std::string sql;
    std::vector<std::string> columns;
  };
  // The copies have new keys, so the rows are ordered by surname, which is the same on both sides;
  // the addresses borrow it from their individual. Events and multimedia have one row each and
  // need no order.
  const std::vector<Select> selects = {
      {"select NOM, PRENOM, SEXE, NCHI, COMMENT, SOURCE from INDIVIDU where "
       "KLE_DOSSIER=1 order by NOM",
       {}},
      {"select a.ADR_LATITUDE, a.ADR_LONGITUDE, a.ADR_MEMO, a.ADR_ADRESSE "
       "from ADRESSES_IND a join INDIVIDU i on i.CLE_FICHE=a.ADR_KLE_IND "
       "where a.ADR_KLE_DOSSIER=1 order by i.NOM",
       {}},
      {"select EV_IND_HEURE, EV_IND_LATITUDE from EVENEMENTS_IND where "
       "EV_IND_KLE_DOSSIER=1",
       {}},
      {"select MULTI_DATE_MODIF, MULTI_MEDIA from MULTIMEDIA where "
       "MULTI_DOSSIER=1",
       {}},
  };
  // The column's name decides how a value is read and compared. A name in none of the three lists
  // is compared as text, so a blob, double or timestamp column added to the selects must be added
  // to its list too.
  const std::vector<std::string> blobs = {"COMMENT", "SOURCE", "ADR_MEMO",
                                          "ADR_ADRESSE", "MULTI_MEDIA"};
  const std::vector<std::string> doubles = {"ADR_LATITUDE", "ADR_LONGITUDE",
                                            "EV_IND_LATITUDE"};
  const std::vector<std::string> stamps = {"EV_IND_HEURE", "MULTI_DATE_MODIF"};
  auto has = [](const std::vector<std::string>& list, const std::string& n) {
    return std::find(list.begin(), list.end(), n) != list.end();
  };
  // Counts the values actually compared, so that a loop that met no rows or only nulls cannot pass
  // unnoticed.
  int compared = 0;
  for (const Select& select : selects) {
    database::Query a(*from), b(*to);
    a.add(select.sql);
    b.add(select.sql);
    a.open();
    b.open();
    // Both queries move on together; row n of the origin is held against row n of the destination.
    for (; !a.eof(); a.next(), b.next()) {
      ASSERT_FALSE(b.eof()) << select.sql;
      for (int i = 0; i < a.fieldCount(); ++i) {
        const database::Field x = a.field(i), y = b.field(i);
        const std::string name = x.name();
        SCOPED_TRACE(select.sql + " / " + name);
        // The place where an empty blob is told from a null one. ASSERT, since a null on one side
        // leaves nothing sensible to compare.
        ASSERT_EQ(x.isNull(), y.isNull());
        if (x.isNull()) continue;
        ++compared;
        if (has(blobs, name)) {
          std::string p, q;
          x.readBlob(p);
          y.readBlob(q);
          EXPECT_EQ(p, q);
        } else if (has(doubles, name)) {
          const double p = x.asDouble(), q = y.asDouble();
          // Compares the bits. With == the values 0.0 and -0.0 would count as equal.
          EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0) << p << " " << q;
        } else if (has(stamps, name)) {
          EXPECT_TRUE(x.asTimestamp() == y.asTimestamp());
        } else {
          EXPECT_EQ(x.asText(), y.asText());
        }
      }
    }
    // The loop ends with the origin's rows, so surplus rows in the destination would otherwise go
    // unseen.
    EXPECT_TRUE(b.eof()) << select.sql;
  }
  // The values that are not null: four for each individual, three and two for the addresses, two
  // for the event, two for the multimedia row, so 8 + 5 + 2 + 2 = 17. An empty blob counts, as it
  // is not null.
  EXPECT_EQ(compared, 17);
  // Spot checks that the comparison saw what it should.
  EXPECT_EQ(rows(*to, "select PRENOM from INDIVIDU where NOM='B'"),
            std::vector<std::string>{"deux"});
  // Only the first individual has a null SEXE, and the second has 2. The query also reads the
  // accented capitals back from the database.
  EXPECT_EQ(value(*to, "select NOM from INDIVIDU where SEXE is null"),
            "ÉLOÏSE");
  EXPECT_EQ(value(*to, "select octet_length(MULTI_MEDIA) from MULTIMEDIA"),
            "200000");
  EXPECT_EQ(value(*to, "select EV_IND_HEURE from EVENEMENTS_IND"),
            value(*from, "select EV_IND_HEURE from EVENEMENTS_IND"));
}

// ---------------------------------------------------------------------------
// The import marker names the origin database in ISO8859_1; a path that
// ISO8859_1 cannot hold is refused, by a message naming it, before anything
// is written.

TEST(ImportMarker, PathInLatin1OrRefusedBeforeWriting) {
  testsupport::TempDir dir;
  // The letter é exists in ISO8859_1 and Ő does not, so one name must pass and the other must be
  // refused. É in the second name would be no obstacle by itself.
  for (const std::string folder : {"accentué", "ŐRSÉG"}) {
    SCOPED_TRACE(folder);
    std::filesystem::create_directory(dir.path() / folder);
    const std::string origin = (dir.path() / folder / "o.fdb").string();
    // The destination's file name carries the same letters, yet the marker holds only the origin's
    // path and the two folder numbers. The refusal expected below is accordingly about the origin.
    const std::string destination = dir.file(folder + ".fdb");
    build(origin, {}, kSmall);
    build(destination, {}, "");
    const auto result =
        scenario::run(importtest::importScript(origin, 1, destination, 1));
    const auto lines = importtest::runLines(result.lines);
    auto db = open(destination);
    if (folder == "accentué") {
      EXPECT_EQ(lines.back(), kDone) << result.output;
      // The stored path must come back with its accent intact, although it went through ISO8859_1
      // on the way.
      EXPECT_EQ(rows(*db, "select IG_PATH from T_IMPORT_GEDCOM"),
                std::vector<std::string>{origin + " dossier 1 dans dossier 1"});
    } else {
      EXPECT_TRUE(lines.empty()) << result.output;  // not even started
      const auto messages = scenario::linesStartingWith(result, {"message:"});
      ASSERT_FALSE(messages.empty()) << result.output;
      // The path stands on a line of its own, which the escaped break after it confirms. The
      // wording that follows is left open.
      EXPECT_EQ(messages.back().rfind(
                    "message: Importation interdite\\r\\nLe chemin de la "
                    "base d'origine\\r\\n" +
                        origin + "\\r\\n",
                    0),
                0u)
          << messages.back();
      // Neither the marker nor an individual may be there: the refusal has to come before the
      // first write.
      EXPECT_EQ(value(*db, "select count(*) from T_IMPORT_GEDCOM"), "0");
      EXPECT_EQ(value(*db, "select count(*) from INDIVIDU"), "0");
    }
  }
}

}  // namespace
