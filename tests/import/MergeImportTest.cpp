// An import that merges: an origin sharing part of its tree with the
// destination, written with the variants a cousin's tree has (a dropped
// middle name, a birth year one off, an approximate date, a hyphen for a
// blank), reviewed, applied, verified and taken back.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ImportSupport.h"
#include "ScenarioRunner.h"
#include "TestDatabase.h"
#include "WithdrawalSupport.h"
#include "database/Connection.h"
#include "database/Text.h"
#include "support/TestSupport.h"

namespace {

using importtest::open;
using importtest::rows;
using importtest::value;
using Lines = std::vector<std::string>;

// The origin's folder 1: a couple, their son, the husband's father and the
// son's son, and a woman written "BOWES LYON".
constexpr const char* kOrigin = R"sql(
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (13,1,NULL,NULL,'DURAND','Jacques',1);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (10,1,13,NULL,'DURAND','Pierre',1);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (11,1,NULL,NULL,'MARTIN','Marie',2);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (12,1,10,11,'DURAND','Jean Louis',1);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (14,1,12,NULL,'DURAND','Paul',1);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (15,1,NULL,NULL,'BOWES LYON','Elizabeth',2);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (40,10,1,'BIRT','12 MAR 1820','Lyon');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (41,10,1,'DEAT','1880','Lyon');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (42,10,1,'OCCU','BET 1840 AND 1850','Lyon');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (43,11,1,'BIRT','ABT 1825','Lyon');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (44,12,1,'BIRT','1851','Lyon');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (45,13,1,'BIRT','1790','Lyon');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (46,14,1,'BIRT','1880','Paris');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (47,15,1,'BIRT','4 AUG 1900','Hitchin');
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (20,10,11,1);
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE,EV_FAM_DATE_WRITEN,EV_FAM_VILLE) VALUES (30,20,1,'MARR','1845','Lyon');
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE,EV_FAM_DATE_WRITEN,EV_FAM_VILLE) VALUES (31,20,1,'DIV','1870','Lyon');
INSERT INTO SOURCES_RECORD (ID,DATA_ID,KLE_DOSSIER,TYPE_TABLE,TITL) VALUES (600,42,1,'I','Recensement');
INSERT INTO SOURCES_RECORD (ID,DATA_ID,KLE_DOSSIER,TYPE_TABLE,TITL) VALUES (601,40,1,'I','Registre');
INSERT INTO MULTIMEDIA (MULTI_CLEF,MULTI_INFOS,MULTI_DOSSIER,MULTI_PATH) VALUES (70,'portrait',1,'photos/pierre.jpg');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (90,70,10,10,'I',0,1,'I');
INSERT INTO ADRESSES_IND (ADR_CLEF,ADR_KLE_DOSSIER,ADR_KLE_IND,ADR_VILLE) VALUES (80,1,10,'Lyon');
INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES (10,'DURANT','DURAND',1);
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (91,70,10,10,'I',0,1,NULL);
INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES (10,NULL,'DURAND',1);
)sql";

// The destination's folder 1: the same couple and son as the user wrote
// them (the wife's sex unknown, the husband's death without a place, no
// father), the same woman as "BOWES-LYON", and a man of another family.
constexpr const char* kDestination = R"sql(
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (110,1,NULL,NULL,'DURAND','Pierre',1);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (111,1,NULL,NULL,'MARTIN','Marie',NULL);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (112,1,110,111,'DURAND','Jean Baptiste Louis',1);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (115,1,NULL,NULL,'BOWES-LYON','Elizabeth',2);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,CLE_PERE,CLE_MERE,NOM,PRENOM,SEXE) VALUES (116,1,NULL,NULL,'DUPONT','Albert',1);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (140,110,1,'BIRT','12 MAR 1820','Lyon');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (141,110,1,'DEAT','1880',NULL);
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (143,111,1,'BIRT','1825','Lyon');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (144,112,1,'BIRT','1850','Lyon');
INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,EV_IND_KLE_DOSSIER,EV_IND_TYPE,EV_IND_DATE_WRITEN,EV_IND_VILLE) VALUES (147,115,1,'BIRT','4 AUG 1900','Hitchin');
INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) VALUES (120,110,111,1);
INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,EV_FAM_KLE_DOSSIER,EV_FAM_TYPE,EV_FAM_DATE_WRITEN,EV_FAM_VILLE) VALUES (130,120,1,'MARR','1845','Lyon');
INSERT INTO SOURCES_RECORD (ID,DATA_ID,KLE_DOSSIER,TYPE_TABLE,TITL) VALUES (701,140,1,'I','Registre');
INSERT INTO MULTIMEDIA (MULTI_CLEF,MULTI_INFOS,MULTI_DOSSIER,MULTI_PATH) VALUES (170,'portrait',1,'photos/pierre.jpg');
INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES (190,170,110,110,'I',0,1,'I');
INSERT INTO ADRESSES_IND (ADR_CLEF,ADR_KLE_DOSSIER,ADR_KLE_IND,ADR_VILLE) VALUES (180,1,110,'Lyon');
INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES (110,'DURANT','DURAND',1);
)sql";

struct Trees {
  testsupport::TempDir dir;
  std::string origin = dir.file("cousin.fdb");
  std::string destination = dir.file("arbre.fdb");

  Trees() {
    for (const auto& [path, script] :
         {std::pair{origin, kOrigin}, std::pair{destination, kDestination}}) {
      database::Connection db;
      db.setDatabaseName(path);
      testdb::createDatabase(db);
      testdb::addFolder(db, "Famille", 1);
      testdb::addFolder(db, "Autre", 2);
      testdb::runScript(db, database::toLatin1(script));
    }
  }
};

class MergeImport : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) SKIP_WITHOUT_SERVER();
  }
  std::string name(const std::string& path) const {
    return GetParam() ? testsupport::throughServer(path) : path;
  }
  std::string connect(const Trees& trees) const {
    return "origin " + name(trees.origin) + "\nselect-origin 1\ndestination " +
           name(trees.destination) + "\nselect-destination 1\n";
  }
};

Lines reportOf(const scenario::Result& result) {
  Lines out;
  for (const std::string& line :
       scenario::linesStartingWith(result, {"report:"}))
    out.push_back(line.substr(std::string("report: ").size()));
  return out;
}

// The last line a run showed, empty when it showed none.
std::string ending(const scenario::Result& result) {
  const Lines lines = importtest::runLines(result.lines);
  return lines.empty() ? std::string() : lines.back();
}

bool has(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The pairs as the review printed them: "ORIGIN -> DESTINATION | [x]".
Lines pairsOf(const scenario::Result& result) {
  Lines out;
  for (const std::string& line :
       scenario::linesStartingWith(result, {"pair: "})) {
    const std::size_t score = line.find(" | ");
    const std::size_t box = line.rfind(" | ");
    if (score == std::string::npos || box == score) continue;
    out.push_back(line.substr(6, score - 6) + line.substr(box));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The review shows each pair of people; the checked are linked, the others
// and the new people copied; what the destination lacked is added, its nulls
// filled, nothing it held overwritten; the verification finds it so; the
// take-back puts the destination back as it was, row for row.
TEST_P(MergeImport, LinksThePeopleThereAndTakesItAllBack) {
  const Trees trees;
  const Lines before = importtest::everyRow(trees.destination);
  // Elizabeth unchecked: she is copied.
  const scenario::Result merged =
      scenario::run(connect(trees) +
                    "uncheck 15\nanswer Importer\nmenu &Importer en "
                    "fusionnant\n");
  ASSERT_EQ(ending(merged), "status: Importation terminée.") << merged.output;
  EXPECT_EQ(pairsOf(merged), (Lines{"10 -> 110 | [x]", "11 -> 111 | [x]",
                                    "12 -> 112 | [x]", "15 -> 115 | [x]"}))
      << merged.output;

  auto db = open(trees.destination);
  const std::string jacques =
      value(*db, "select CLE_FICHE from INDIVIDU where PRENOM='Jacques'");
  // Nothing held before is changed but its nulls.
  EXPECT_EQ(rows(*db,
                 "select CLE_FICHE, CLE_PERE, CLE_MERE, NOM, PRENOM, SEXE "
                 "from INDIVIDU where CLE_FICHE between 110 and 116 order "
                 "by 1"),
            (Lines{"110 | " + jacques + " | ∅ | DURAND | Pierre | 1",
                   "111 | ∅ | ∅ | MARTIN | Marie | 2",
                   "112 | 110 | 111 | DURAND | Jean Baptiste Louis | 1",
                   "115 | ∅ | ∅ | BOWES-LYON | Elizabeth | 2",
                   "116 | ∅ | ∅ | DUPONT | Albert | 1"}));
  // The new people, on the people there.
  EXPECT_EQ(
      rows(*db,
           "select i.PRENOM, p.PRENOM from INDIVIDU i left join "
           "INDIVIDU p on p.CLE_FICHE=i.CLE_PERE where i.CLE_FICHE "
           "not between 110 and 116 order by 1"),
      (Lines{"Elizabeth | ∅", "Jacques | ∅", "Paul | Jean Baptiste Louis"}));
  // Pierre's events: his birth and death once each, the death's place
  // filled, his occupation added.
  EXPECT_EQ(rows(*db,
                 "select EV_IND_TYPE, EV_IND_DATE_WRITEN, EV_IND_VILLE from "
                 "EVENEMENTS_IND where EV_IND_KLE_FICHE=110 order by 1"),
            (Lines{"BIRT | 12 MAR 1820 | Lyon", "DEAT | 1880 | Lyon",
                   "OCCU | BET 1840 AND 1850 | Lyon"}));
  // The births of Marie and Jean kept as the destination dates them.
  EXPECT_EQ(value(*db,
                  "select count(*) from EVENEMENTS_IND where "
                  "EV_IND_KLE_FICHE in (111,112)"),
            "2");
  // One union, its marriage once, the divorce added.
  EXPECT_EQ(value(*db, "select count(*) from T_UNION"), "1");
  EXPECT_EQ(rows(*db,
                 "select EV_FAM_TYPE from EVENEMENTS_FAM where "
                 "EV_FAM_KLE_FAMILLE=120 order by 1"),
            (Lines{"DIV", "MARR"}));
  // The same source, picture, address, link and name once, a second link
  // and a name without text added; the census source added on the
  // occupation.
  for (const auto& [table, count] :
       {std::pair{"MULTIMEDIA", "1"}, std::pair{"MEDIA_POINTEURS", "2"},
        std::pair{"ADRESSES_IND", "1"}, std::pair{"NOM_ATTACHEMENT", "2"}})
    EXPECT_EQ(value(*db, std::string("select count(*) from ") + table), count)
        << table;
  EXPECT_EQ(rows(*db,
                 "select cast(TITL as varchar(40)) from SOURCES_RECORD where "
                 "TYPE_TABLE='I' order by 1"),
            (Lines{"Recensement", "Registre"}));
  db.reset();

  const Lines report = reportOf(merged);
  EXPECT_TRUE(has(report, "Individus (INDIVIDU) : 3 copiés, 3 déjà présents"))
      << merged.output;
  EXPECT_TRUE(has(
      report,
      "Événements individuels (EVENEMENTS_IND) : 4 copiés, 4 déjà présents"))
      << merged.output;
  EXPECT_TRUE(has(report, "Valeurs complétées : 3")) << merged.output;
  EXPECT_TRUE(has(report,
                  "  EVENEMENTS_IND 143 EV_IND_DATE_WRITEN : origine «ABT "
                  "1825» ; destination «1825»"))
      << merged.output;

  const std::string run =
      name(trees.origin) + " dossier 1 fusionné dans dossier 1";
  const scenario::Result verified = scenario::run(
      connect(trees) + "choose " + run + "\nmenu &Vérifier une importation\n");
  const Lines verification = reportOf(verified);
  ASSERT_FALSE(verification.empty()) << verified.output;
  EXPECT_EQ(verification.front().rfind("Importation vérifiée : ", 0), 0u)
      << verified.output;
  EXPECT_TRUE(has(verification, "Valeurs complétées par l'importation : 3"))
      << verified.output;

  const std::string takeBack =
      "destination " + name(trees.destination) +
      "\nselect-destination 1\nchoose " + run +
      "\nanswer Retirer\nmenu &Retirer une importation\n";
  // A name the user gave the merged person since, the same as one the run
  // added: which of the two is the run's cannot be told, so nothing goes.
  const auto onTheMergedPerson = [&](const char* sql) {
    database::Connection db;
    db.setDatabaseName(trees.destination);
    db.connect();
    testdb::runScript(db, sql);
  };
  onTheMergedPerson(
      "INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES "
      "(110,NULL,'DURAND',1);");
  const Lines withTheUsersName = importtest::everyRow(trees.destination);
  const scenario::Result refused = scenario::run(takeBack);
  EXPECT_TRUE(has(scenario::linesStartingWith(refused, {"status: "}),
                  "status: Retrait impossible."))
      << refused.output;
  EXPECT_EQ(importtest::everyRow(trees.destination), withTheUsersName);
  onTheMergedPerson(
      "DELETE FROM NOM_ATTACHEMENT WHERE ID_INDI=110 AND NOM IS NULL ROWS 1;");

  const scenario::Result taken = scenario::run(takeBack);
  EXPECT_TRUE(has(scenario::linesStartingWith(taken, {"status: "}),
                  "status: Importation retirée."))
      << taken.output;
  EXPECT_EQ(importtest::everyRow(trees.destination), before);
}

// A record of an earlier run of the same folder makes its people certain:
// a merge then copies nothing of them again.
TEST_P(MergeImport, AnEarlierRunMakesItsPeopleCertain) {
  const Trees trees;
  const std::string into2 =
      "origin " + name(trees.origin) + "\nselect-origin 1\ndestination " +
      name(trees.destination) + "\nselect-destination 2\n";
  ASSERT_EQ(
      importtest::runLines(scenario::run(into2 + "click Importer\n").lines)
          .back(),
      "status: Importation terminée.");
  const scenario::Result again =
      scenario::run(into2 + "answer Importer\nmenu &Importer en fusionnant\n");
  ASSERT_EQ(ending(again), "status: Importation terminée.") << again.output;
  const Lines pairs = scenario::linesStartingWith(again, {"pair: "});
  EXPECT_EQ(std::count_if(pairs.begin(), pairs.end(),
                          [](const std::string& line) {
                            return line.find(" | 100 | [x]") !=
                                   std::string::npos;
                          }),
            6)
      << again.output;
  EXPECT_TRUE(
      has(reportOf(again), "Individus (INDIVIDU) : 0 copié, 6 déjà présents"))
      << again.output;
  // Nothing of the folder is copied again, whatever the copy wrote anew (a
  // link's kind letters) or left null (a name).
  for (const std::string& line : reportOf(again)) {
    if (line.find(") : ") == std::string::npos) continue;
    EXPECT_NE(line.find(" : 0 copié"), std::string::npos) << line;
  }
}

// "Importer" offers the merge when people are surely there; "Annuler" in
// the review writes nothing; "Poursuivre" copies everyone, as ever.
TEST_P(MergeImport, ImporterOffersToMerge) {
  const Trees trees;
  const Lines before = importtest::everyRow(trees.destination);
  const scenario::Result cancelled = scenario::run(
      connect(trees) + "answer Fusionner\nanswer Annuler\nclick Importer\n");
  const Lines asked = scenario::linesStartingWith(cancelled, {"confirm: "});
  ASSERT_FALSE(asked.empty()) << cancelled.output;
  EXPECT_EQ(asked.front().rfind("confirm: Personnes déjà présentes | ", 0), 0u)
      << cancelled.output;
  EXPECT_NE(asked.front().find(" personnes de ce dossier sont sans doute "
                               "déjà dans le dossier de destination."),
            std::string::npos);
  EXPECT_FALSE(scenario::linesStartingWith(cancelled, {"pair: "}).empty());
  EXPECT_EQ(importtest::everyRow(trees.destination), before);

  const scenario::Result copied =
      scenario::run(connect(trees) + "answer Poursuivre\nclick Importer\n");
  ASSERT_EQ(ending(copied), "status: Importation terminée.") << copied.output;
  auto db = open(trees.destination);
  EXPECT_EQ(value(*db, "select count(*) from INDIVIDU where KLE_DOSSIER=1"),
            "11");
}

INSTANTIATE_TEST_SUITE_P(Import, MergeImport, ::testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "Server" : "Embedded";
                         });

}  // namespace
