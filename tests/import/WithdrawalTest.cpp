// "Retirer une importation": runs taken back in turn from a folder that held
// rows before, row for row; refusals when others' rows refer to a run; a
// failure that rolls the whole back; a run whose origin folder had unions,
// associations and links leaving it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ImportSupport.h"
#include "ScenarioRunner.h"
#include "TestDatabase.h"
#include "WithdrawalSupport.h"
#include "database/Connection.h"
#include "database/Text.h"
#include "support/TestSupport.h"
#include "support/Trees.h"

namespace {

using importtest::everyRow;
using importtest::open;
using importtest::rows;
using importtest::without;
using Lines = std::vector<std::string>;

const std::string kAskedPrefix =
    "confirm: Retirer une importation | ATTENTION\\r\\nToutes les lignes "
    "ajoutées par cette importation\\r\\nvont être supprimées :";

// The tags tell the individuals as they now are.
void expectTagsRefreshed(const std::string& path) {
  auto db = open(path);
  EXPECT_EQ(rows(*db, "select TAG_NOM, TAG_NOMBRE from T_TAGS order by 1"),
            rows(*db,
                 "select NOM, count(*) from INDIVIDU where NOM is not null "
                 "group by NOM order by 1"));
}

// Connects the destination, selects the folder and takes back the run
// listed as `line`; `confirmed` queues "Retirer" for the confirmation.
std::string withdrawScript(const std::string& destination, int folder,
                           const std::string& line, bool confirmed = true) {
  return "destination " + destination + "\nselect-destination " +
         std::to_string(folder) + "\nchoose " + line + "\n" +
         (confirmed ? "answer Retirer\n" : "") +
         "menu &Retirer une importation\n";
}

Lines shown(const scenario::Result& result) {
  return scenario::linesStartingWith(
      result, {"choice:", "confirm:", "message:", "error:", "status: Retrait",
               "status: Importation retirée."});
}

// The confirmation's lines per table, from a run's report: what it copied.
std::string confirmationOf(const scenario::Result& run) {
  std::string text = kAskedPrefix;
  for (const char* table :
       {"INDIVIDU", "MULTIMEDIA", "ADRESSES_IND", "EVENEMENTS_IND", "T_UNION",
        "EVENEMENTS_FAM", "T_ASSOCIATIONS", "SOURCES_RECORD", "MEDIA_POINTEURS",
        "NOM_ATTACHEMENT"})
    text += "\\r\\n" + std::string(table) + " : " +
            std::to_string(importtest::reportedTables(run.lines)[table].copied);
  return text + " -> Retirer";
}

// The two folders' trees: generated (no files), our own GEDCOM trees, and
// the shared ones where both are present.
struct TreePair {
  std::string name, first, second;
};

void PrintTo(const TreePair& pair, std::ostream* os) { *os << pair.name; }

std::vector<TreePair> treePairs() {
  std::vector<TreePair> pairs{{"Generated", "", ""}};
  const auto own = testsupport::ownTrees();
  pairs.push_back({"OwnTrees", own[0].file, own[1].file});
  const auto shared = testsupport::sharedTrees();
  if (shared.size() == 2)
    pairs.push_back({"SharedTrees", shared[0].file, shared[1].file});
  return pairs;
}

// Two imports into a folder that held rows, taken back oldest first: after
// each, the destination is what it was without that run, row for row.
class TwoRuns : public ::testing::TestWithParam<TreePair> {};

TEST_P(TwoRuns, TakenBackInTurnLeaveEveryTableAsItWas) {
  const std::string& first = GetParam().first;
  const std::string& second = GetParam().second;
  const bool gedcomTrees = !first.empty();
  testsupport::TempDir dir(testsupport::Reach::Private);
  const std::string origin = dir.file("origine.fdb");
  const std::string destination = dir.file("destination.fdb");
  {
    database::Connection db;
    db.setDatabaseName(origin);
    testdb::createDatabase(db);
    testdb::addFolder(db, "Premier", 1);
    testdb::addFolder(db, "Second", 2);
    if (gedcomTrees) {
      testdb::loadGedcom(db, 1, first);
      testdb::loadGedcom(db, 2, second);
    } else {
      testdb::generateFolder(db, 1, {.individuals = 60});
      testdb::generateFolder(db, 2, {.individuals = 40, .seed = 2});
    }
  }
  {
    database::Connection db;
    db.setDatabaseName(destination);
    testdb::createDatabase(db);
    testdb::addFolder(db, "Existant", 1);
    testdb::addFolder(db, "Voisin", 2);
    testdb::generateFolder(db, 1, {.individuals = 30, .seed = 3});
    testdb::generateFolder(db, 2, {.individuals = 10, .seed = 4});
  }
  const Lines before = everyRow(destination);
  const scenario::Result firstRun =
      scenario::run(importtest::importScript(origin, 1, destination, 1));
  ASSERT_EQ(importtest::runLines(firstRun.lines).back(),
            "status: Importation terminée.");
  const Lines afterFirst = everyRow(destination);
  const scenario::Result secondRun =
      scenario::run(importtest::importScript(origin, 2, destination, 1));
  ASSERT_EQ(importtest::runLines(secondRun.lines).back(),
            "status: Importation terminée.");
  const Lines afterBoth = everyRow(destination);
  ASSERT_GT(afterFirst.size(), before.size() + 100);

  const std::string firstLine = origin + " dossier 1 dans dossier 1";
  const std::string secondLine = origin + " dossier 2 dans dossier 1";
  scenario::Result result =
      scenario::run(withdrawScript(destination, 1, firstLine));
  EXPECT_EQ(shown(result),
            (Lines{"choice: Retirer une importation | " + secondLine + " || " +
                       firstLine + " -> " + firstLine,
                   confirmationOf(firstRun), "status: Retrait en cours...",
                   "status: Importation retirée."}));
  EXPECT_TRUE(everyRow(destination) ==
              without(afterBoth, without(afterFirst, before)));
  expectTagsRefreshed(destination);

  result = scenario::run(withdrawScript(destination, 1, secondLine));
  EXPECT_EQ(shown(result),
            (Lines{"choice: Retirer une importation | " + secondLine + " -> " +
                       secondLine,
                   confirmationOf(secondRun), "status: Retrait en cours...",
                   "status: Importation retirée."}));
  const Lines after = everyRow(destination);
  EXPECT_TRUE(after == before);
  if (after != before) {
    const Lines left = without(after, before), lost = without(before, after);
    if (!left.empty()) ADD_FAILURE() << "left: " << left.front();
    if (!lost.empty()) ADD_FAILURE() << "lost: " << lost.front();
  }
  expectTagsRefreshed(destination);

  // Nothing left to take back.
  result = scenario::run("destination " + destination +
                         "\nmenu &Retirer une importation\n");
  EXPECT_EQ(shown(result),
            Lines{"message: Aucune importation à retirer dans ce dossier."});
}

INSTANTIATE_TEST_SUITE_P(Withdrawal, TwoRuns, ::testing::ValuesIn(treePairs()),
                         [](const auto& info) { return info.param.name; });

// The origin folder 1 has a union, an association and links that leave it
// (a spouse, an associate, an individual and a picture of folder 2), a
// family event of a union left out, and every kind of row the import
// copies. The destination folder 1 holds older rows.
constexpr const char* kOrigin = R"sql(
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM) VALUES (10,1,11,12,'DURAND','Pierre');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (11,1,'DURAND','Paul');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (12,1,'MARTIN','Marie');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,NOM,PRENOM) VALUES (13,1,20,'DURAND','Luc');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (20,2,'VOISIN','Jean');
INSERT INTO MULTIMEDIA (MULTI_CLEF,MULTI_INFOS,MULTI_DOSSIER) VALUES (70,'photo',1);
INSERT INTO MULTIMEDIA (MULTI_CLEF,MULTI_INFOS,MULTI_DOSSIER) VALUES (71,'autre',2);
INSERT INTO ADRESSES_IND (ADR_CLEF,ADR_KLE_DOSSIER,ADR_KLE_IND,ADR_VILLE) VALUES (40,1,10,'Lyon');
INSERT INTO ADRESSES_IND (ADR_CLEF,ADR_KLE_DOSSIER,ADR_KLE_IND,ADR_VILLE) VALUES (41,1,20,'Paris');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (50,10,1,'BIRT');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (51,11,1,'DEAT');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (52,20,2,'BIRT');
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (60,11,12,1);
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (61,13,20,1);
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (62,13,NULL,1);
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE) VALUES (65,60,1,'MARR');
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE) VALUES (66,61,1,'MARR');
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE) VALUES (67,62,1,'ENGA');
UPDATE SOURCES_RECORD SET SOURCE_PAGE='acte de mariage' WHERE DATA_ID=65 AND TYPE_TABLE='F';
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) VALUES (80,10,11,1,50,'I');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) VALUES (81,10,20,1,50,'I');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) VALUES (82,65,13,1,65,'U');
INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) VALUES (83,66,10,1,66,'U');
INSERT INTO SOURCES_RECORD (ID,DATA_ID,KLE_DOSSIER,TYPE_TABLE,SOURCE_PAGE) VALUES (90,50,1,'I','registre');
INSERT INTO SOURCES_RECORD (ID,DATA_ID,KLE_DOSSIER,TYPE_TABLE,SOURCE_PAGE) VALUES (91,52,1,'I','ailleurs');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (100,70,10,10,'I',1,1,'I');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (101,70,10,50,'I',0,1,'A');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (102,70,10,65,'F',0,1,'A');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (103,70,10,90,'I',0,1,'F');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE)
  SELECT 104,70,10,ID,'F',0,1,'F' FROM SOURCES_RECORD WHERE DATA_ID=65 AND TYPE_TABLE='F';
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (105,70,20,20,'I',0,1,'I');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (106,71,10,10,'I',0,1,'I');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (107,70,10,66,'F',0,1,'A');
INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES (10,'DURANT','DURAND',1);
INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES (20,'VOISINS','VOISIN',2);
)sql";

constexpr const char* kDestination = R"sql(
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (500,1,'ANCIEN','Louis');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (501,1,'ANCIEN','Louise');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM) VALUES (510,2,'VOISIN','Jeanne');
INSERT INTO MULTIMEDIA (MULTI_CLEF,MULTI_INFOS,MULTI_DOSSIER) VALUES (600,'ancienne',1);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (700,500,1,'BIRT');
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (800,500,501,1);
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE) VALUES (850,800,1,'MARR');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (900,600,500,500,'I',1,1,'I');
)sql";

// Rows of the run, reached from a change's SQL.
constexpr const char* kImported =
    "(select min(CLE_FICHE) from INDIVIDU where ID_IMPORT_GEDCOM is not null)";
constexpr const char* kImportedMedia =
    "(select min(MULTI_CLEF) from MULTIMEDIA where ID_IMPORT_GEDCOM is not "
    "null)";
constexpr const char* kImportedEvent =
    "(select min(e.EV_IND_CLEF) from EVENEMENTS_IND e join INDIVIDU i on "
    "i.CLE_FICHE=e.EV_IND_KLE_FICHE where i.ID_IMPORT_GEDCOM is not null)";
constexpr const char* kImportedFamilyEvent =
    "(select max(EV_FAM_CLEF) from EVENEMENTS_FAM)";
constexpr const char* kImportedSource =
    "(select max(ID) from SOURCES_RECORD where TYPE_TABLE='I')";

const std::string kLine = "/origine.fdb dossier 1 dans dossier 1";

// One import of the origin above, made once; each case works on a copy.
class AfterAnImport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir(testsupport::Reach::Private);
    const std::string origin = dir_->file("origine.fdb");
    for (const auto& [path, script] :
         {std::pair{origin, kOrigin},
          {dir_->file("avant.fdb"), kDestination}}) {
      database::Connection db;
      db.setDatabaseName(path);
      testdb::createDatabase(db);
      testdb::addFolder(db, "Famille", 1);
      testdb::addFolder(db, "Voisins", 2);
      testdb::runScript(db, script);
    }
    std::filesystem::copy_file(dir_->file("avant.fdb"),
                               dir_->file("importee.fdb"));
    const scenario::Result run = scenario::run(
        importtest::importScript(origin, 1, dir_->file("importee.fdb"), 1));
    ASSERT_EQ(importtest::runLines(run.lines).back(),
              "status: Importation terminée.")
        << run.output;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // A copy of the destination after the import, changed by `sql`.
  std::string changedCopy(const std::string& sql) {
    const std::string path = dir_->file("cas.fdb");
    std::filesystem::remove(path);
    std::filesystem::copy_file(dir_->file("importee.fdb"), path);
    if (!sql.empty()) {
      auto db = open(path);
      testdb::runScript(*db, sql);
    }
    return path;
  }

  static std::string line() { return dir_->path().string() + kLine; }
  static Lines beforeImport() { return everyRow(dir_->file("avant.fdb")); }
  static Lines runRows() {
    return without(everyRow(dir_->file("importee.fdb")), beforeImport());
  }

  static testsupport::TempDir* dir_;
};

testsupport::TempDir* AfterAnImport::dir_ = nullptr;

// The origin's unions, associations and links that leave its folder were
// never copied; what was copied goes, and nothing else.
TEST_F(AfterAnImport, TakesBackARunWhoseOriginLeftItsFolder) {
  // The run did copy the rows that hang on others of its rows.
  const Lines copied = runRows();
  const auto count = [&copied](const std::string& table) {
    return std::count_if(copied.begin(), copied.end(),
                         [&table](const std::string& row) {
                           return row.rfind(table + " ", 0) == 0;
                         });
  };
  EXPECT_EQ(count("T_UNION"), 2);
  EXPECT_EQ(count("T_ASSOCIATIONS"), 2);
  EXPECT_EQ(count("SOURCES_RECORD"), 3);  // two family, one individual
  EXPECT_EQ(count("MEDIA_POINTEURS"), 5);
  EXPECT_EQ(count("NOM_ATTACHEMENT"), 1);

  const std::string path = changedCopy("");
  const scenario::Result result =
      scenario::run(withdrawScript(path, 1, line()));
  EXPECT_EQ(shown(result).back(), "status: Importation retirée.")
      << result.output;
  EXPECT_TRUE(everyRow(path) == beforeImport());
}

// What others wrote since: a refusal names the rows that refer to the run
// and changes nothing; rows that only look like references do not stop it;
// a failure rolls the whole back.
TEST_F(AfterAnImport, RefusesWhenOthersReferToTheRun) {
  enum class Outcome { Refused, TakenBack, Failed };
  struct Case {
    const char* name;
    std::string sql;
    Outcome outcome;
    std::string named;  // in the refusal or the error
  };
  const std::string imported = kImported;
  const Case cases[] = {
      {"an older individual given an imported father",
       "UPDATE INDIVIDU SET CLE_PERE=" + imported + " WHERE CLE_FICHE=500;",
       Outcome::Refused,
       "message: Retrait impossible\\r\\n1 ligne ajoutée ou modifiée depuis "
       "fait référence\\r\\naux lignes de cette importation :\\r\\nINDIVIDU "
       "CLE_FICHE=500"},
      {"a union of an imported and an older spouse",
       "INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) "
       "VALUES (90001," +
           imported + ",501,1);",
       Outcome::Refused, "\\r\\nT_UNION UNION_CLEF=90001"},
      {"a copied union given an older wife",
       "UPDATE T_UNION SET UNION_FEMME=501 WHERE UNION_CLEF=(SELECT "
       "min(UNION_CLEF) FROM T_UNION WHERE UNION_FEMME IS NOT NULL AND "
       "UNION_CLEF>800);",
       Outcome::Refused, "\\r\\nT_UNION UNION_CLEF="},
      {"an older individual linked to an imported picture",
       "INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,"
       "MP_POINTE_SUR,MP_TABLE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (90002," +
           std::string(kImportedMedia) + ",500,500,'I',1,'I');",
       Outcome::Refused, "\\r\\nMEDIA_POINTEURS MP_CLEF=90002"},
      {"an older picture linked to an imported individual",
       "INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,"
       "MP_POINTE_SUR,MP_TABLE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (90003,"
       "600," +
           imported + "," + imported + ",'I',1,'I');",
       Outcome::Refused, "\\r\\nMEDIA_POINTEURS MP_CLEF=90003"},
      {"an older picture placed on an imported source",
       "INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,"
       "MP_POINTE_SUR,MP_TABLE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (90004,"
       "600,500," +
           std::string(kImportedSource) + ",'F',1,'F');",
       Outcome::Refused, "\\r\\nMEDIA_POINTEURS MP_CLEF=90004"},
      {"an older associate on an imported event",
       "INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,"
       "ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) "
       "VALUES (90005," +
           imported + ",500,1," + kImportedEvent + ",'I');",
       Outcome::Refused, "\\r\\nT_ASSOCIATIONS ASSOC_CLEF=90005"},
      {"an event of another folder on an imported individual",
       "INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,"
       "EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (90006," +
           imported + ",2,'NOTE');",
       Outcome::Refused, "\\r\\nEVENEMENTS_IND EV_IND_CLEF=90006"},
      {"a family source of another folder on an imported family event",
       "INSERT INTO SOURCES_RECORD (ID,DATA_ID,KLE_DOSSIER,TYPE_TABLE) VALUES "
       "(90007," +
           std::string(kImportedFamilyEvent) + ",2,'F');",
       Outcome::Refused, "\\r\\nSOURCES_RECORD ID=90007"},
      {"a name attachment of another folder",
       "INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES "
       "(" +
           imported + ",'X','Y',2);",
       Outcome::Refused, "\\r\\nNOM_ATTACHEMENT ID_INDI="},
      {"an older picture naming an imported individual",
       "UPDATE MULTIMEDIA SET MULTI_INDIVIDU=" + imported +
           " WHERE MULTI_CLEF=600;",
       Outcome::Refused, "\\r\\nMULTIMEDIA MULTI_CLEF=600"},
      // A family association names family events: an imported individual's
      // key there is another row's number.
      {"a family association whose event has an imported individual's key",
       "INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,"
       "ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) "
       "VALUES (90008," +
           imported + ",500,1," + imported + ",'U');",
       Outcome::TakenBack, ""},
      {"a deletion the destination refuses",
       "CREATE EXCEPTION E_GARDE 'suppression interdite';\n"
       "COMMIT;\n"
       "SET TERM ^ ;\n"
       "CREATE TRIGGER TR_GARDE FOR INDIVIDU BEFORE DELETE AS BEGIN "
       "EXCEPTION E_GARDE; END^\n"
       "SET TERM ; ^\n",
       Outcome::Failed, "suppression interdite"},
  };
  const Lines copied = runRows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = changedCopy(c.sql);
    const Lines changed = everyRow(path);
    const scenario::Result result = scenario::run(
        withdrawScript(path, 1, line(), c.outcome != Outcome::Refused));
    const Lines lines = shown(result);
    ASSERT_GE(lines.size(), 2u) << result.output;
    EXPECT_EQ(lines[0].rfind("choice: Retirer une importation | ", 0), 0u);
    switch (c.outcome) {
      case Outcome::Refused:
        // Refused before anything is asked.
        ASSERT_EQ(lines.size(), 3u) << result.output;
        EXPECT_EQ(lines[1], "status: Retrait impossible.");
        EXPECT_EQ(lines[2].rfind("message: Retrait impossible\\r\\n", 0), 0u);
        EXPECT_NE(lines[2].find(c.named), std::string::npos) << lines[2];
        EXPECT_TRUE(everyRow(path) == changed);
        break;
      case Outcome::TakenBack:
        EXPECT_EQ(lines.back(), "status: Importation retirée.");
        EXPECT_TRUE(everyRow(path) == without(changed, copied));
        break;
      case Outcome::Failed:
        ASSERT_EQ(lines.size(), 5u) << result.output;
        EXPECT_EQ(lines[3], "status: Retrait interrompu.");
        EXPECT_NE(lines[4].find(c.named), std::string::npos) << lines[4];
        EXPECT_TRUE(everyRow(path) == changed);
        break;
    }
  }
}

// A destination of a base version before the tag refresh, without media
// links and name attachments: its own tables only, and the tag refresh's
// message as at the end of an import.
TEST_F(AfterAnImport, TakesBackFromAnOlderDestination) {
  const std::string path = dir_->file("ancienne.fdb");
  {
    database::Connection db;
    db.setDatabaseName(path);
    testdb::Options options;
    options.withTagProcedure = false;
    testdb::createDatabase(db, options);
    testdb::addFolder(db, "Famille", 1);
    testdb::runScript(db, R"sql(
SET TERM ^ ;
ALTER PROCEDURE PROC_VIDE_DOSSIER (DOSSIER INTEGER) AS BEGIN END^
ALTER PROCEDURE PROC_VIDE_BASE (N INTEGER) AS BEGIN END^
ALTER PROCEDURE PROC_GET_CLEF_UNIQUE (NOMTABLE VARCHAR(31))
  RETURNS (CLE_UNIQUE INTEGER) AS
BEGIN
  CLE_UNIQUE = GEN_ID(GEN_CLEF_UNIQUE, 1) + 1000;
  SUSPEND;
END^
SET TERM ; ^
COMMIT;
DROP TABLE MEDIA_POINTEURS;
DROP TABLE NOM_ATTACHEMENT;
COMMIT;
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM) VALUES (500,1,'ANCIEN');
)sql");
  }
  const Lines before = everyRow(path);
  const std::string origin = dir_->file("origine.fdb");
  scenario::run(importtest::importScript(origin, 1, path, 1));
  ASSERT_GT(everyRow(path).size(), before.size() + 10);
  const scenario::Result result = scenario::run(
      withdrawScript(path, 1, origin + " dossier 1 dans dossier 1"));
  const Lines lines = shown(result);
  ASSERT_EQ(lines.size(), 5u) << result.output;
  EXPECT_EQ(lines[1], kAskedPrefix +
                          "\\r\\nINDIVIDU : 4\\r\\nMULTIMEDIA : "
                          "1\\r\\nADRESSES_IND : 1\\r\\nEVENEMENTS_IND : "
                          "2\\r\\nT_UNION : 2\\r\\nEVENEMENTS_FAM : "
                          "2\\r\\nT_ASSOCIATIONS : 2\\r\\nSOURCES_RECORD : "
                          "3 -> Retirer");
  EXPECT_EQ(lines[3],
            "message: Procédure PROC_MAJ_TAGS absente de la nouvelle "
            "base.\\r\\nPrésente à partir de la version de base 5.055 "
            "seulement.");
  EXPECT_EQ(lines[4], "status: Importation retirée.");
  EXPECT_TRUE(everyRow(path) == before);
}

// The folder commands' refusal, and "Annuler" in the list or the
// confirmation: nothing changes.
TEST_F(AfterAnImport, AnnulerAndNoFolderChangeNothing) {
  const std::string path = changedCopy("");
  const Lines imported = everyRow(path);
  struct Case {
    const char* name;
    std::string script;
    std::string last;
  };
  const Case cases[] = {
      {"no destination", "menu &Retirer une importation\n",
       "message: Opération interdite\\r\\nDossier de destination non défini"},
      {"Annuler in the list",
       "destination " + path +
           "\nchoose Annuler\nmenu &Retirer une importation\n",
       "choice: Retirer une importation | " + line() + " -> Annuler"},
      {"Annuler in the confirmation",
       "destination " + path + "\nchoose " + line() +
           "\nanswer Annuler\nmenu &Retirer une importation\n",
       " -> Annuler"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const scenario::Result result = scenario::run(c.script);
    const Lines lines = shown(result);
    ASSERT_FALSE(lines.empty()) << result.output;
    EXPECT_TRUE(lines.back().size() >= c.last.size() &&
                lines.back().substr(lines.back().size() - c.last.size()) ==
                    c.last)
        << lines.back();
    EXPECT_TRUE(everyRow(path) == imported);
  }
}

}  // namespace
