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
#include "database/Text.h"
#include "import/stages/Stages.h"
#include "import/stages/Tables.h"
#include "support/TestSupport.h"

namespace {

using importtest::open;
using importtest::rows;
using importtest::value;
using Lines = std::vector<std::string>;

// A scenario script is a string of commands, one to a line. The closing newline lets this be
// appended to the connection lines and leaves the script ending on a whole command.
const std::string kPreview = "menu &Aperçu de l'importation\n";

// Two databases: a generated origin folder with every kind of row, and a
// destination folder that already holds people.
struct Databases {
  // Declared before the two paths because their initialisers call dir.file(), and members are
  // initialised in declaration order. The same files are opened by plain path and, in the server
  // runs, through the server, hence the reach.
  testsupport::TempDir dir{testsupport::Reach::Server};
  std::string origin = dir.file("origine.fdb");
  std::string destination = dir.file("destination.fdb");

  // The argument sizes the origin alone; the destination keeps its 20 people whatever is asked.
  // Both folders get key 1, which is what "dossier 1 dans dossier 1" refers to later.
  explicit Databases(int individuals = 150) {
    // Both connections are locals, so they are gone when the constructor ends. Tests receive just
    // the paths and open the files themselves, and one test copies the destination as a plain
    // file.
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
  // The prefix is cut off so that lines can be compared with the bare text: "report: Différences :
  // 2" becomes "Différences : 2". The order shown is kept, which the tests rely on when they take
  // the first or last line.
  for (const std::string& line :
       scenario::linesStartingWith(result, {"report:"}))
    out.push_back(line.substr(std::string("report: ").size()));
  return out;
}

// Every row of every table, and every generator's value: what a command that
// writes nothing leaves as it was.
Lines everything(const std::string& path) {
  // Two snapshots are compared as whole lists, so the order of the lines counts as much as their
  // content.
  Lines all = importtest::everyRow(path);
  auto db = open(path);
  // Generators are read as well as rows because Firebird keeps them outside transactions: a
  // command that drew a key and then rolled back would leave the rows unchanged but the generator
  // advanced. A step of 0 in gen_id reads the value without moving it. The coalesce lets in
  // generators whose system flag is null as well as 0.
  for (const std::string& generator :
       rows(*db,
            "select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS where "
            "coalesce(RDB$SYSTEM_FLAG,0)=0"))
    all.push_back(
        generator + " = " +
        value(*db, "select gen_id(" + generator + ", 0) from RDB$DATABASE"));
  // T_TAGS is added with a query of its own, sorted by its first column so that an unchanged table
  // gives the same lines both times.
  const Lines tags = rows(*db, "select * from T_TAGS order by 1");
  all.insert(all.end(), tags.begin(), tags.end());
  return all;
}

// The parameter says how the scenarios reach the databases: true through the server, false by
// plain path. The expectations are the same for both.
class PreviewAndVerify : public ::testing::TestWithParam<bool> {
 protected:
  // A skip in SetUp keeps the test body from running, so without a server the true half is
  // reported as skipped, not failed.
  void SetUp() override {
    if (GetParam()) SKIP_WITHOUT_SERVER();
  }
  // Used just for the names written into scenarios. The tests' own reads, such as everything() and
  // open(), take the plain path in both modes.
  std::string name(const std::string& path) const {
    return GetParam() ? testsupport::throughServer(path) : path;
  }
};

// The preview writes nothing to either database, and its counts are those
// of the import's report that follows it; a second import of the same
// folder finds every person already there.
TEST_P(PreviewAndVerify, PreviewTellsWhatTheImportThenDoes) {
  Databases dbs;
  // Both snapshots have to be taken before the first scenario, since they are the state the
  // preview must leave behind.
  const Lines originBefore = everything(dbs.origin);
  const Lines destinationBefore = everything(dbs.destination);
  // Put at the head of each script below, so that every run names both databases before its
  // command.
  const std::string connect = "origin " + name(dbs.origin) + "\ndestination " +
                              name(dbs.destination) + "\n";
  const scenario::Result previewed = scenario::run(connect + kPreview);
  EXPECT_EQ(scenario::linesStartingWith(previewed, {"status: Aper"}).back(),
            "status: Aperçu terminé.")
      << previewed.output;
  // Comparing inside EXPECT_TRUE makes a failure report a plain false; EXPECT_EQ would print both
  // lists, with every row of the database.
  EXPECT_TRUE(everything(dbs.origin) == originBefore);
  EXPECT_TRUE(everything(dbs.destination) == destinationBefore);

  // The import writes to the destination, so it has to come after the two comparisons above. The
  // ASSERT stops the test if it did not finish, as the figures compared next would then mean
  // nothing.
  const scenario::Result imported = scenario::run(connect + "click Importer\n");
  ASSERT_EQ(importtest::runLines(imported.lines).back(),
            "status: Importation terminée.")
      << imported.output;
  // Table by table, with the rows left out: the same figures.
  EXPECT_EQ(importtest::previewFigures(previewed.lines),
            importtest::reportFigures(imported.lines));

  // Everyone the run copied is now there: a second import would double them.
  const scenario::Result again = scenario::run(connect + kPreview);
  const Lines second = reportOf(again);
  // Indexing the map by a missing table gives a zero count, so a report without INDIVIDU would
  // make this look for a line ending in 0. The whole line is matched, so the number has to be
  // exact.
  const std::string copied = std::to_string(
      importtest::reportedTables(imported.lines)["INDIVIDU"].copied);
  EXPECT_NE(std::find(second.begin(), second.end(),
                      "Personnes peut-être déjà présentes dans le dossier de "
                      "destination : " +
                          copied),
            second.end())
      << again.output;
  EXPECT_NE(std::find(second.begin(), second.end(), "Importation déjà faite :"),
            second.end());
  // rfind with position 0 is a prefix test. The duration itself differs from one machine to
  // another, so it is left out of the comparison.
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
  // The total over every table in the import's report, which the first line of the verification
  // has to give again as its number of identical items.
  std::int64_t copied = 0;
  for (const auto& [table, counts] : importtest::reportedTables(imported.lines))
    copied += counts.copied;
  // The choice is written ahead of the menu command that asks for it. It names the origin's path
  // and both folder keys, and is shared by the two commands below that pick a run from the list.
  const std::string choose =
      connect + "choose " + name(dbs.origin) + " dossier 1 dans dossier 1\n";
  const std::string verify = choose + "menu &Vérifier une importation\n";

  // The list of runs names the folders; the report of the run is shown
  // again as it was at its end.
  const scenario::Result again = scenario::run(
      choose + "menu &Destination > Revoir le ra&pport d'une importation\n");
  // One import was made into this destination, so exactly one run is offered. The ASSERT also
  // guards the listed[0] that follows.
  const Lines listed = scenario::linesStartingWith(again, {"choice: "});
  ASSERT_EQ(listed.size(), 1u) << again.output;
  // The match stops at the opening parenthesis: the folder names are checked, and what follows
  // them is left free.
  EXPECT_NE(listed[0].find(" — de « Famille » dans « Existant » ("),
            std::string::npos)
      << listed[0];
  EXPECT_EQ(reportOf(again), reportOf(imported)) << again.output;

  // Not const, because the same script is run a second time after the destination has been
  // altered.
  scenario::Result result = scenario::run(verify);
  const Lines verified = reportOf(result);
  ASSERT_FALSE(verified.empty()) << result.output;
  EXPECT_EQ(verified.front(),
            "Importation vérifiée : " + std::to_string(copied) +
                " éléments identiques à l'origine.");
  // Table by table, what the import said it copied.
  std::map<std::string, std::int64_t> identical;
  for (std::size_t i = 1; i < verified.size(); ++i) {
    const std::string& line = verified[i];
    // In this loop the name hides importtest::open, which is used again further down once the
    // loop's scope has ended.
    const auto open = line.find(" (");
    const auto close = line.find(") : ");
    // Without this, a line of another shape would send npos into the arithmetic below.
    ASSERT_TRUE(open != std::string::npos && close != std::string::npos)
        << line;
    // Takes the table name between the parentheses and the number after them. For "x (INDIVIDU) :
    // 80", open is 1 and close is 11: the name starts at 3 and has 11 - 1 - 2 = 8 letters, and the
    // number starts at 15. stoll stops at the first character that is not a digit, so words after
    // the number do no harm.
    identical[line.substr(open + 2, close - open - 2)] =
        std::stoll(line.substr(close + 4));
  }
  for (const auto& [table, counts] :
       importtest::reportedTables(imported.lines)) {
    // A table with nothing copied is passed over, so the verification may list it or not. For the
    // others a missing line reads as 0 through the map and fails the comparison.
    if (counts.copied == 0) continue;
    EXPECT_EQ(identical[table], counts.copied) << table;
  }
  EXPECT_EQ(scenario::linesStartingWith(result, {"status: "}).back(),
            "status: Importation vérifiée.");

  // Declared outside the block because the expected report needs them after the connection has
  // been closed.
  std::string event, association, date;
  {
    auto db = open(dbs.destination);
    // The event must belong to a person marked by ID_IMPORT_GEDCOM, since a change to a row the
    // run did not write would not be one of its differences. It must also have a date, so that
    // there is an old value for the report to quote.
    event = value(*db,
                  "select min(e.EV_IND_CLEF) from EVENEMENTS_IND e join "
                  "INDIVIDU i on i.CLE_FICHE=e.EV_IND_KLE_FICHE where "
                  "i.ID_IMPORT_GEDCOM is not null and e.EV_IND_DATE_WRITEN "
                  "is not null");
    // The highest key in the folder is taken as that of an association the import added after
    // those already there.
    association = value(*db,
                        "select max(ASSOC_CLEF) from T_ASSOCIATIONS where "
                        "ASSOC_KLE_DOSSIER=1");
    // Read before the update below overwrites it: the report must show this value as the origin's.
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
    // Until the commit, the verification, which uses its own connection, would not see either
    // change.
    db->commit();
  }
  result = scenario::run(verify);
  // The whole report is compared, not searched: two differences, the altered date and the missing
  // row, and no further line. An extra difference anywhere in the run would fail here.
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

// Rows the import chooses by what it copies before them, at the edges of
// its selections: references to another folder, folder columns that say
// another folder, null and unknown kinds. Folder 1 holds 10, 11 and 12;
// 99 is of folder 2.
constexpr const char* kEdgeRows = R"sql(
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (10,1,'DURAND','Pierre');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (11,1,'DURAND','Jacques');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (12,1,'MARTIN','Marie');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (99,2,'AUTRE','Paul');
INSERT INTO MULTIMEDIA (MULTI_CLEF,MULTI_INFOS,MULTI_DOSSIER) VALUES (70,'ici',1);
INSERT INTO MULTIMEDIA (MULTI_CLEF,MULTI_INFOS,MULTI_DOSSIER) VALUES (71,'ailleurs',2);
INSERT INTO ADRESSES_IND (ADR_CLEF,ADR_KLE_DOSSIER,ADR_KLE_IND) VALUES (80,2,10);
INSERT INTO ADRESSES_IND (ADR_CLEF,ADR_KLE_DOSSIER,ADR_KLE_IND) VALUES (81,1,NULL);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (40,10,1,'BIRT');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (41,99,1,'BIRT');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (42,11,2,'DEAT');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (43,NULL,1,'DEAT');
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (20,99,12,1);
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (21,11,99,2);
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (22,99,NULL,2);
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (23,NULL,NULL,2);
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (24,10,11,2);
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (25,NULL,99,1);
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE) VALUES (30,24,1,'MARR');
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE) VALUES (31,20,1,'MARR');
INSERT INTO SOURCES_RECORD (ID,DATA_ID,KLE_DOSSIER,TYPE_TABLE) VALUES (600,42,2,'I');
INSERT INTO SOURCES_RECORD (ID,DATA_ID,KLE_DOSSIER,TYPE_TABLE) VALUES (601,40,1,NULL);
INSERT INTO SOURCES_RECORD (ID,DATA_ID,KLE_DOSSIER,TYPE_TABLE) VALUES (602,40,1,'X');
INSERT INTO SOURCES_RECORD (ID,DATA_ID,KLE_DOSSIER,TYPE_TABLE) VALUES (603,41,1,'I');
INSERT INTO SOURCES_RECORD (ID,DATA_ID,KLE_DOSSIER,TYPE_TABLE) VALUES (604,30,2,'F');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) VALUES (50,10,11,1,40,NULL);
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) VALUES (51,30,99,1,30,'U');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) VALUES (52,30,10,2,30,'U');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) VALUES (53,10,11,2,42,'I');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) VALUES (54,10,11,1,41,'I');
)sql";
// The links and name attachments of those rows, tables an older layout
// lacks.
constexpr const char* kEdgeLinks = R"sql(
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (90,70,10,10,'I',2,NULL);
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (91,70,10,40,NULL,1,'A');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (92,70,10,601,'F',1,'F');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (93,70,11,600,'F',1,'F');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (94,71,10,10,'I',1,'I');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (95,70,12,42,'I',1,'A');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (96,70,12,31,'F',1,'A');
INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES (10,'DUPONT','DURAND',2);
INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES (11,'LEBLANC','MARTIN',1);
)sql";

// An origin folder for the preview to tell, as the import then reports it.
struct EdgeOrigin {
  // Becomes the end of the test's name, so it must hold just letters and digits and differ from
  // the others in the suite.
  const char* name;
  // Applies to the origin alone; the destination is created with the default layout.
  testdb::Options layout;
  std::string script;
  // Lines the report holds, among others.
  std::vector<std::string> told;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside the type.
// Without it a failure would print the raw bytes of the structure.
void PrintTo(const EdgeOrigin& edge, std::ostream* os) { *os << edge.name; }

class PreviewAtTheEdges : public ::testing::TestWithParam<EdgeOrigin> {};

// At those edges too the preview tells the import's own figures, and so it
// does for an origin whose layout lacks what it reads.
TEST_P(PreviewAtTheEdges, TellsTheImportsOwnFigures) {
  const EdgeOrigin& edge = GetParam();
  testsupport::TempDir dir;
  const std::string origin = dir.file("origine.fdb");
  const std::string destination = dir.file("destination.fdb");
  {
    // The block closes both connections before the scenarios open the same files. The folders are
    // added ahead of the script because its rows refer to folders 1 and 2.
    database::Connection o;
    o.setDatabaseName(origin);
    testdb::createDatabase(o, edge.layout);
    testdb::addFolder(o, "Famille", 1);
    testdb::addFolder(o, "Autre", 2);
    testdb::runScript(o, database::toLatin1(edge.script));
    database::Connection d;
    d.setDatabaseName(destination);
    testdb::createDatabase(d);
    testdb::addFolder(d, "Vide", 1);
  }
  // The origin holds two folders, so the one to import is named; folder 2 is there to be referred
  // to from folder 1.
  const std::string connect = "origin " + origin +
                              "\nselect-origin 1\ndestination " + destination +
                              "\n";
  const scenario::Result previewed = scenario::run(connect + kPreview);
  const scenario::Result imported = scenario::run(connect + "click Importer\n");
  ASSERT_EQ(importtest::runLines(imported.lines).back(),
            "status: Importation terminée.")
      << imported.output;
  const Lines figures = importtest::previewFigures(previewed.lines);
  // Equality alone would also hold if both reports lacked a line, which is why the lines in told
  // are looked for afterwards.
  EXPECT_EQ(figures, importtest::reportFigures(imported.lines))
      << previewed.output;
  for (const std::string& line : edge.told)
    EXPECT_NE(std::find_if(figures.begin(), figures.end(),
                           [&](const std::string& figure) {
                             // A prefix is enough, so an entry in told may stop before the end of
                             // a long message, as "Échec : Table MEDIA_POINTEURS absente," does.
                             return figure.rfind(line, 0) == 0;
                           }),
              figures.end())
        << line;
}

// The counts can be traced to the rows. Events 41 (person 99, of folder 2) and 43 (no person) are
// the two without a person in the folder; sources 601 (null) and 602 ('X') are the two of unknown
// kind; the name attachment of person 11 says MARTIN where that person is DURAND. In the last case
// the procedure and the index go before the column, as Firebird refuses to drop a column that
// something still depends on.
INSTANTIATE_TEST_SUITE_P(
    Import, PreviewAtTheEdges,
    ::testing::Values(
        // Every edge is on one of the report's lines.
        EdgeOrigin{"EdgeRows",
                   testdb::Options(),
                   std::string(kEdgeRows) + kEdgeLinks,
                   {"  2 non copiés : individu absent du dossier d'origine",
                    "  3 non copiés : conjoint hors du dossier d'origine",
                    "  1 non copié : union non copiée",
                    "  1 non copié : associé hors du dossier d'origine",
                    "  1 non copié : individu ou événement hors du dossier "
                    "d'origine",
                    "  1 non copié : sorte d'association inconnue",
                    "  2 non copiés : sorte de source inconnue",
                    "  1 non copié : source non copiée",
                    "  2 non copiés : individu ou média hors du dossier "
                    "d'origine, ou sorte de lien inconnue",
                    "  1 non copié : nom qui n'est plus celui de l'individu"}},
        // No link or attachment table: their stages' messages.
        EdgeOrigin{"OlderLayout",
                   testdb::olderOptions(),
                   kEdgeRows,
                   {"Échec : Table MEDIA_POINTEURS absente,",
                    "Échec : Table NOM_ATTACHEMENT absente ou vide."}},
        // The links' folder column, which only the count of the links left
        // out reads: copied, and that count not made.
        EdgeOrigin{"NoLinkFolderColumn",
                   testdb::Options(),
                   std::string(kEdgeRows) + kEdgeLinks +
                       "DROP PROCEDURE PROC_VIDE_DOSSIER;"
                       "DROP INDEX IX_MEDIA_POINTEURS_3;"
                       "ALTER TABLE MEDIA_POINTEURS DROP MP_KLE_DOSSIER;",
                   {"Liens vers les médias (MEDIA_POINTEURS) : 3 à copier",
                    "  non comptés : individu ou média hors du dossier"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each copy of a table reads, at those edges and on rows it copies, the rows
// its table's description says: the counts, surveys and take-backs derived
// from the descriptions speak of what the copies really read.
TEST(TableDescriptions, NameTheRowsEachCopyReads) {
  testsupport::TempDir dir;
  const std::string origin = dir.file("origine.fdb");
  database::Connection o;
  o.setDatabaseName(origin);
  testdb::createDatabase(o);
  testdb::addFolder(o, "Famille", 1);
  testdb::addFolder(o, "Autre", 2);
  // The added rows give the copies something to take. Union 26 joins 10 and 12, both of folder 1;
  // event 32 hangs on that union, and source 605 and association 56 on that event. Several others
  // carry folder 2 in their own column while pointing at people of folder 1.
  testdb::runScript(o, database::toLatin1(std::string(kEdgeRows) + kEdgeLinks +
                                          R"sql(
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (26,10,12,1);
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE) VALUES (32,26,1,'MARR');
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE) VALUES (33,21,2,'MARR');
INSERT INTO SOURCES_RECORD (ID,DATA_ID,KLE_DOSSIER,TYPE_TABLE) VALUES (605,32,1,'F');
INSERT INTO SOURCES_RECORD (ID,DATA_ID,KLE_DOSSIER,TYPE_TABLE) VALUES (606,40,2,'I');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) VALUES (55,10,12,2,40,'I');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) VALUES (56,32,12,1,32,'U');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (97,70,12,12,'I',2,'I');
INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES (12,'BLANC','MARTIN',2);
)sql"));
  const importing::FolderKeys keys{1, 1};
  // Has to outlive the loop below, which keeps pointers to its elements.
  const std::vector<importing::StageDefinition> copies =
      importing::rowCopies(keys);
  for (const importing::TableDescription& table : importing::tables()) {
    SCOPED_TRACE(std::string(table.table));
    std::vector<const importing::StageDefinition*> ofTable;
    for (const importing::StageDefinition& copy : copies)
      if (copy.table == table.table) ofTable.push_back(&copy);
    // A table may be read by several copies. The nth stage is paired with the nth description, so
    // both lists must have the same length and the same order; a mismatch stops here before the
    // indexing goes wrong.
    ASSERT_EQ(ofTable.size(), table.copies.size());
    // A keyless row is told by its columns.
    const std::string named = table.keyColumn.empty()
                                  ? "ID_INDI || '/' || NOM"
                                  : std::string(table.keyColumn);
    Lines everyCopy;
    for (std::size_t nth = 0; nth < ofTable.size(); ++nth) {
      std::string select;
      // The lines are joined with nothing between them, so each has to bring its own spaces.
      for (const std::string& line : ofTable[nth]->select) select += line;
      // The copy's own select is wrapped as a derived table, so it must expose the key column
      // under its usual name. Both queries sort on the same expression, which makes the lists
      // comparable; a row read twice by a join would show as a difference.
      const Lines read =
          rows(o, "select " + named + " from (" + select + ") order by 1");
      EXPECT_EQ(read, rows(o, "select " + named + " from " +
                                  std::string(table.table) + " where " +
                                  importing::originSql(table.copies[nth], table,
                                                       keys.originText()) +
                                  " order by 1"))
          << select;
      everyCopy.insert(everyCopy.end(), read.begin(), read.end());
    }
    // The edges reach every table: each reads some of its rows, not all.
    EXPECT_FALSE(everyCopy.empty());
    // Guards against agreement that proves nothing: a copy and a description that both took the
    // whole table would match above. A row read by two copies of the same table counts twice here.
    EXPECT_LT(everyCopy.size(),
              rows(o, "select 1 from " + std::string(table.table)).size());
  }
}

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
  // The run must exist before it can be verified. It is made with the default options, so its
  // record goes to the usual data folder and not to the empty one used further down.
  ASSERT_EQ(
      importtest::runLines(scenario::run(connect + "click Importer\n").lines)
          .back(),
      "status: Importation terminée.");
  const std::string choose =
      "choose " + dbs.origin + "\nmenu &Vérifier une importation\n";
  const auto message = [](const scenario::Result& result) {
    return scenario::linesStartingWith(result, {"message:"});
  };
  // First case: the record is there but just the destination is connected, so the message has to
  // name the origin's path to connect.
  scenario::Result result =
      scenario::run("destination " + dbs.destination + "\n" + choose);
  // The doubled backslashes are meant: the scenario writes a message's line breaks as the
  // characters \r\n, which keeps each message on one output line.
  EXPECT_EQ(message(result),
            Lines{"message: Vérification impossible\\r\\nConnectez la base "
                  "d'origine de cette importation :\\r\\n" +
                  dbs.origin})
      << result.output;
  testsupport::TempDir elsewhere(testsupport::Reach::Private);
  scenario::RunOptions noRecord;
  // Second case: both databases are connected and the data folder is a fresh one, so the missing
  // record is the one thing left to stop the verification.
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
  // Declared after dir, so it is destroyed first, before the folder that holds its mount point.
  importtest::SmallDisk disk(dir.path() / "disque", 16);
  if (!disk.mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  const std::string destination = disk.file("destination.fdb");
  // The destination is built on the ordinary disk and then copied. That works as a file copy
  // because Databases has already closed its connections.
  std::filesystem::copy_file(dbs.destination, destination);
  // Comes after the copy, which needs the room. 1 << 16 is 65536 bytes, well under a megabyte, so
  // the report shows the free space as 0 Mo.
  disk.leaveFree(1 << 16);
  const scenario::Result result =
      scenario::run("origin " + dbs.origin + "\ndestination " + destination +
                    "\n" + kPreview);
  const Lines report = reportOf(result);
  ASSERT_FALSE(report.empty()) << result.output;
  EXPECT_EQ(report.front(), "ATTENTION : place insuffisante");
  // The room needed depends on the generated data, so its figure is left open; the start of the
  // line and the free space are what is checked.
  EXPECT_NE(
      std::find_if(report.begin(), report.end(),
                   [](const std::string& line) {
                     return line.rfind("Place nécessaire : environ ", 0) == 0 &&
                            line.find(
                                " ; libre sur le disque de la base "
                                "de destination : 0 Mo") != std::string::npos;
                   }),
      report.end())
      << result.output;
}

}  // namespace
