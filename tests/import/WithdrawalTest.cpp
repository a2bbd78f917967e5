// "Retirer une importation": runs taken back in turn from a folder that held
// rows before, row for row; refusals when others' rows refer to a run; a
// failure that rolls the whole back; a run whose origin folder had unions,
// associations and links leaving it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "AfterAnImport.h"
#include "ImportSupport.h"
#include "ScenarioRunner.h"
#include "TestDatabase.h"
#include "WithdrawalSupport.h"
#include "database/Connection.h"
#include "database/Text.h"
#include "support/TestSupport.h"
#include "support/Trees.h"

namespace {

using importtest::AfterAnImport;
using importtest::confirmationOf;
using importtest::everyRow;
using importtest::expectTagsRefreshed;
using importtest::kAnyDay;
using importtest::kAskedPrefix;
using importtest::kFamille;
using importtest::markerKeys;
using importtest::open;
using importtest::rows;
using importtest::shown;
using importtest::withdrawScript;
using importtest::without;
using Lines = std::vector<std::string>;

// The two folders' trees: generated (no files), our own GEDCOM trees, and
// the shared ones where both are present.
struct TreePair {
  // `name` ends up in the test's name, and `first` and `second` are the GEDCOM files loaded into
  // origin folders 1 and 2. An empty `first` means that both folders are generated instead; the
  // test looks at `first` alone to decide.
  std::string name, first, second;
};

// GoogleTest finds this by argument-dependent lookup and prints the pair's name for a parameter,
// instead of the raw bytes of the struct.
void PrintTo(const TreePair& pair, std::ostream* os) { *os << pair.name; }

// Runs when the suite is instantiated, before any test body. The generated pair needs no file, so
// at least one pair exists on every machine. The own trees are indexed directly, so ownTrees() has
// to give two or more; the shared pair joins only when exactly two are found.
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
    // The connection lives in this block alone, so it is gone before the scenario opens the same
    // file. The next block does the same for the destination.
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
    // Both runs go into folder 1, which already holds 30 generated individuals. Folder 2 is no
    // target of either run, but everyRow reads whole tables whatever the folder, so a row lost or
    // changed there also fails the comparisons below.
    testdb::addFolder(db, "Existant", 1);
    testdb::addFolder(db, "Voisin", 2);
    testdb::generateFolder(db, 1, {.individuals = 30, .seed = 3});
    testdb::generateFolder(db, 2, {.individuals = 10, .seed = 4});
  }
  // First of three snapshots: before any run, after the first, after both. The rows each run added
  // are worked out from their differences, so each must be taken before the next scenario starts.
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
  // Guards the comparisons below against passing on next to nothing: the first run must have added
  // more than 100 rows, which for the generated folder of 60 individuals means many rows besides
  // the individuals themselves.
  ASSERT_GT(afterFirst.size(), before.size() + 100);

  // Each run is listed with its individuals still in the folder and its
  // marker's number.
  const std::vector<std::string> markers = markerKeys(destination);
  ASSERT_EQ(markers.size(), 2u);
  // Builds the end of a run's label in the list. The number of individuals comes from what that
  // import reported as copied, so the same code serves trees whose size is not known here.
  const auto listed = [](const scenario::Result& run, const std::string& number,
                         const std::string& from) {
    return kAnyDay + " — de « " + from + " » dans « Existant » (" +
           std::to_string(
               importtest::reportedTables(run.lines)["INDIVIDU"].copied) +
           " individus, n° " + number + ")";
  };
  const std::string firstLine = origin + " dossier 1 dans dossier 1";
  const std::string secondLine = origin + " dossier 2 dans dossier 1";
  const std::string firstListed =
      firstLine + listed(firstRun, markers[0], "Premier");
  const std::string secondListed =
      secondLine + listed(secondRun, markers[1], "Second");
  // The older run is chosen although the list puts the newer one first: the expected choice line
  // has the second run, then " || ", then the first, and after " -> " the one picked.
  scenario::Result result =
      scenario::run(withdrawScript(destination, 1, firstLine));
  EXPECT_EQ(shown(result),
            (Lines{"choice: Retirer une importation | " + secondListed +
                       " || " + firstListed + " -> " + firstListed,
                   confirmationOf(firstRun), "status: Retrait en cours...",
                   "status: Importation retirée."}));
  // The inner difference is what the first run added, and the outer one takes that away from the
  // final state. With before {a}, after the first run {a, b} and after both {a, b, c}, the inner
  // gives {b} and the result is {a, c}. std::set_difference needs sorted input; everyRow sorts,
  // and a difference of sorted lists is itself sorted, so the calls can be nested.
  EXPECT_TRUE(everyRow(destination) ==
              without(afterBoth, without(afterFirst, before)));
  // everyRow leaves T_TAGS out, so the comparison above says nothing about the tags and they are
  // checked apart.
  expectTagsRefreshed(destination);

  // The first run must have left the list as well as the tables: the only entry expected now is
  // the second run.
  result = scenario::run(withdrawScript(destination, 1, secondLine));
  EXPECT_EQ(shown(result),
            (Lines{"choice: Retirer une importation | " + secondListed +
                       " -> " + secondListed,
                   confirmationOf(secondRun), "status: Retrait en cours...",
                   "status: Importation retirée."}));
  const Lines after = everyRow(destination);
  EXPECT_TRUE(after == before);
  // EXPECT_TRUE on two lists of rows does not print them, so a failure shows one sample from each
  // side: a row that should have gone and a row that should have stayed. Both lists are sorted, so
  // if they differ at least one of the two differences has a row.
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

// The generator's last argument makes the test name from the pair's name. GoogleTest wants such
// names unique and made of letters, digits and underscores, so a new pair's name must keep to
// that.
INSTANTIATE_TEST_SUITE_P(Withdrawal, TwoRuns, ::testing::ValuesIn(treePairs()),
                         [](const auto& info) { return info.param.name; });

// The origin's unions, associations and links that leave its folder were
// never copied; what was copied goes, and nothing else.
TEST_F(AfterAnImport, TakesBackARunWhoseOriginLeftItsFolder) {
  // The run did copy the rows that hang on others of its rows.
  const Lines copied = runRows();
  // Counts the run's rows of one table by the "TABLE " prefix each row text starts with. The space
  // belongs to the match: without it, a table whose name merely begins with the one asked for
  // would be counted too. rfind with position 0 tests the start of the text only.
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

  // An empty change gives a copy of the destination as the import left it, so the take-back works
  // on the copy and the fixture's own files keep serving the other tests.
  const std::string path = changedCopy("");
  const scenario::Result result =
      scenario::run(withdrawScript(path, 1, line()));
  EXPECT_EQ(shown(result).back(), "status: Importation retirée.")
      << result.output;
  EXPECT_TRUE(everyRow(path) == beforeImport());
}

// How a case reaches its destination.
enum class Reached { Embedded, Server, AfterOptimisation };

// A change made to the destination after the import, and what taking the
// run back does then.
struct Change {
  const char* name;
  // May hold placeholders such as {person} or {event}, which stand for keys the import gave to its
  // rows and so cannot be written as fixed numbers. They are filled in before the script runs; an
  // empty text changes nothing.
  std::string sql;
  // Picks the branch that checks the result, and also whether the script is told to expect a
  // confirmation, since a refusal comes before one.
  enum { Refused, TakenBack, Failed } outcome;
  // Refused: the message after "Retrait impossible\r\n"; Failed: a part of
  // the error; TakenBack: a part of the confirmation.
  std::string expected;
  // TakenBack: the rows the change added stay.
  bool keepsAdded = false;
};

// Lets GoogleTest print a case by its name when it shows the parameter tuple.
std::ostream& operator<<(std::ostream& out, const Change& change) {
  return out << change.name;
}

// Keys in the 90000s are rows a case adds, 500 to 700 are rows older than the run, and
// placeholders are rows of the run. Each refusal names one row, even where two were inserted:
// event 90004 refers to union 90003, so only the union depends on the run. What counts is the
// reference: setting the run's ID_INDI to 500 is refused, while editing its NOM is not. The
// confirmation counts rows still there, so deleting one of the four individuals makes it announce
// 3.
const Change kChanges[] = {
    // Work added since on the run's rows.
    {"AddedEvent",
     "INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,"
     "EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (90001,{person},1,'NOTE');",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "individus :\\r\\nEVENEMENTS_IND EV_IND_CLEF=90001"},
    {"AddedSourceOnAnEvent",
     "INSERT INTO SOURCES_RECORD (ID,DATA_ID,KLE_DOSSIER,TYPE_TABLE) VALUES "
     "(90002,{event},1,'I');",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "événements individuels :\\r\\nSOURCES_RECORD ID=90002"},
    // The wedding and the source its trigger makes hang on the new union,
    // not on the run.
    {"AddedUnionWithItsWedding",
     "INSERT INTO T_UNION (UNION_CLEF,UNION_MARI,UNION_FEMME,KLE_DOSSIER) "
     "VALUES (90003,{person},{person2},1);\n"
     "INSERT INTO EVENEMENTS_FAM (EV_FAM_CLEF,EV_FAM_KLE_FAMILLE,"
     "EV_FAM_KLE_DOSSIER,EV_FAM_TYPE) VALUES (90004,90003,1,'MARR');",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "individus :\\r\\nT_UNION UNION_CLEF=90003"},
    {"AddedAddress",
     "INSERT INTO ADRESSES_IND (ADR_CLEF,ADR_KLE_DOSSIER,ADR_KLE_IND,"
     "ADR_VILLE) VALUES (90005,1,{person},'Nice');",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "individus :\\r\\nADRESSES_IND ADR_CLEF=90005"},
    {"AddedNameAttachment",
     "INSERT INTO NOM_ATTACHEMENT (ID_INDI,NOM,NOM_INDI,KLE_DOSSIER) VALUES "
     "({person},'DURANS','DURAND',1);",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "individus :\\r\\nNOM_ATTACHEMENT ID_INDI={person}"},
    {"ImportedPictureOnAnotherImportedPerson",
     "INSERT INTO MEDIA_POINTEURS (MP_CLEF,MP_MEDIA,MP_CLE_INDIVIDU,"
     "MP_POINTE_SUR,MP_TABLE,MP_IDENTITE,MP_KLE_DOSSIER,MP_TYPE_IMAGE) VALUES "
     "(90006,{media},{person2},{person2},'I',0,1,'I');",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "individus et médias :\\r\\nMEDIA_POINTEURS MP_CLEF=90006"},
    {"AddedInAnotherFolder",
     "INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,"
     "EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (90007,{person},2,'NOTE');",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "individus :\\r\\nEVENEMENTS_IND EV_IND_CLEF=90007"},
    {"OlderPictureNamingAnImportedPerson",
     "UPDATE MULTIMEDIA SET MULTI_INDIVIDU={person} WHERE MULTI_CLEF=600;",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "individus :\\r\\nMULTIMEDIA MULTI_CLEF=600"},
    // Older rows moved onto the run's, as merging duplicates does.
    {"OlderEventMovedOntoAnImportedPerson",
     "UPDATE EVENEMENTS_IND SET EV_IND_KLE_FICHE={person} WHERE "
     "EV_IND_CLEF=700;",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "individus :\\r\\nEVENEMENTS_IND EV_IND_CLEF=700"},
    {"OlderAddressMovedOntoAnImportedPerson",
     "UPDATE ADRESSES_IND SET ADR_KLE_IND={person} WHERE ADR_CLEF=650;",
     Change::Refused,
     "1 ligne ajoutée ou modifiée depuis l'importation dépend de ses "
     "individus :\\r\\nADRESSES_IND ADR_CLEF=650"},
    // The run's rows moved onto older ones.
    {"RunEventMovedOntoAnOlderPerson",
     "UPDATE EVENEMENTS_IND SET EV_IND_KLE_FICHE=500 WHERE "
     "EV_IND_CLEF={event};",
     Change::Refused,
     "1 ligne de cette importation a été rattachée depuis à des individus "
     "qu'elle n'a pas importés :\\r\\nEVENEMENTS_IND EV_IND_CLEF={event}"},
    {"RunUnionGivenAnOlderWife",
     "UPDATE T_UNION SET UNION_FEMME=501 WHERE UNION_CLEF={union};",
     Change::Refused,
     "1 ligne de cette importation a été rattachée depuis à des individus "
     "qu'elle n'a pas importés :\\r\\nT_UNION UNION_CLEF={union}"},
    // The run's rows re-attached, through any column it translated or set.
    {"RunPictureGivenAnOlderPerson",
     "UPDATE MULTIMEDIA SET MULTI_INDIVIDU=500 WHERE MULTI_CLEF={media};",
     Change::Refused,
     "1 ligne de cette importation a été rattachée depuis à des individus "
     "qu'elle n'a pas importés :\\r\\nMULTIMEDIA MULTI_CLEF={media}"},
    {"RunNameMovedOntoAnOlderPerson",
     "UPDATE NOM_ATTACHEMENT SET ID_INDI=500 WHERE NOM='DURANT';",
     Change::Refused,
     "1 ligne de cette importation a été rattachée depuis à des individus "
     "qu'elle n'a pas importés :\\r\\nNOM_ATTACHEMENT ID_INDI=500"},
    {"RunLinkPutOnAnOlderPerson",
     "UPDATE MEDIA_POINTEURS SET MP_CLE_INDIVIDU=500 WHERE MP_CLEF={link};",
     Change::Refused,
     "1 ligne de cette importation a été rattachée depuis à des individus "
     "qu'elle n'a pas importés :\\r\\nMEDIA_POINTEURS MP_CLEF={link}"},
    // What leaves the run its own.
    {"RunPictureGivenOneOfItsPeople",
     "UPDATE MULTIMEDIA SET MULTI_INDIVIDU={person} WHERE MULTI_CLEF={media};",
     Change::TakenBack, "\\r\\nMédias (MULTIMEDIA) : 1\\r\\n"},
    {"RunNameEdited",
     "UPDATE NOM_ATTACHEMENT SET NOM='DURANS' WHERE NOM='DURANT';",
     Change::TakenBack, "\\r\\nNoms (NOM_ATTACHEMENT) : 1 -> Retirer"},
    {"NothingChanged", "", Change::TakenBack,
     "\\r\\nIndividus (INDIVIDU) : 4\\r\\nMédias (MULTIMEDIA) : "
     "1\\r\\nAdresses (ADRESSES_IND) : "
     "1\\r\\nÉvénements individuels (EVENEMENTS_IND) : 2\\r\\nUnions (T_UNION) "
     ": 2\\r\\nÉvénements familiaux (EVENEMENTS_FAM) : "
     "2\\r\\nTémoins et associés (T_ASSOCIATIONS) : 2\\r\\nSources "
     "(SOURCES_RECORD) : 3\\r\\n"
     "Liens vers les médias (MEDIA_POINTEURS) : 5\\r\\nNoms (NOM_ATTACHEMENT) "
     ": 1 -> Retirer"},
    {"ImportedPersonDeletedAlone",
     "DELETE FROM INDIVIDU WHERE CLE_FICHE={person};", Change::TakenBack,
     "\\r\\nIndividus (INDIVIDU) : 3\\r\\nMédias (MULTIMEDIA) : 1\\r\\n"},
    {"RunTextsEdited",
     "UPDATE INDIVIDU SET PRENOM='Pierrot' WHERE CLE_FICHE={person};\n"
     "UPDATE EVENEMENTS_IND SET EV_IND_DATE_WRITEN='1900' WHERE "
     "EV_IND_CLEF={event};",
     Change::TakenBack, "\\r\\nIndividus (INDIVIDU) : 4\\r\\n"},
    // A family association names family events: an imported individual's
    // key there is another row's number.
    {"FamilyAssociationWithAnIndividualsNumber",
     "INSERT INTO T_ASSOCIATIONS (ASSOC_CLEF,ASSOC_KLE_IND,"
     "ASSOC_KLE_ASSOCIE,ASSOC_KLE_DOSSIER,ASSOC_EVENEMENT,ASSOC_TABLE) "
     "VALUES (90008,{person},500,1,{person},'U');",
     Change::TakenBack, "\\r\\nTémoins et associés (T_ASSOCIATIONS) : 2\\r\\n",
     true},
    {"DeletionTheDestinationRefuses",
     "CREATE EXCEPTION E_GARDE 'suppression interdite';\n"
     "COMMIT;\n"
     "SET TERM ^ ;\n"
     "CREATE TRIGGER TR_GARDE FOR INDIVIDU BEFORE DELETE AS BEGIN "
     "EXCEPTION E_GARDE; END^\n"
     "SET TERM ; ^\n",
     Change::Failed, "suppression interdite"},
};

// AfterAnImport is already a complete fixture, so only the parameter interface is added to it;
// deriving from TestWithParam as well would bring in a second ::testing::Test base.
class TakeBackAfter
    : public AfterAnImport,
      public ::testing::WithParamInterface<std::tuple<Change, Reached>> {};

// Only the rows the run wrote go; rows others added, or moved onto the
// run's, stop the take-back, as the run's rows moved onto others' do; the
// same after an optimisation, and through a server.
TEST_P(TakeBackAfter, ChangesOfTheDestination) {
  const auto& [change, reached] = GetParam();
  // Comes before the copy is made, so a skipped case leaves nothing behind. The macro ends the
  // test body when there is no server.
  if (reached == Reached::Server) SKIP_WITHOUT_SERVER();
  const std::string path =
      changedCopy(change.sql, reached == Reached::AfterOptimisation);
  // Taken after the change and before the take-back: the Refused and Failed cases must end in
  // exactly this state. Rows are read through the plain path in all cases; only the scenario goes
  // through the server.
  const Lines changed = everyRow(path);
  const std::string name =
      reached == Reached::Server ? testsupport::throughServer(path) : path;
  // The last argument is false for a refusal, where no confirmation is to be answered.
  const scenario::Result result = scenario::run(
      withdrawScript(name, 1, line(), change.outcome != Change::Refused));
  const Lines lines = shown(result);
  ASSERT_GE(lines.size(), 2u) << result.output;
  // The comparison stops at the opening bracket because what follows varies: the list counts the
  // individuals still in the folder, which is 3 rather than 4 once a case has deleted one.
  EXPECT_EQ(lines[0].rfind("choice: Retirer une importation | " + line() +
                               kAnyDay + kFamille + " (",
                           0),
            0u)
      << lines[0];
  switch (change.outcome) {
    case Change::Refused:
      // Refused before anything is asked.
      ASSERT_EQ(lines.size(), 3u) << result.output;
      EXPECT_EQ(lines[1], "status: Retrait impossible.");
      EXPECT_EQ(lines[2], "message: Retrait impossible\\r\\n" +
                              withKeys(change.expected));
      EXPECT_TRUE(everyRow(path) == changed);
      break;
    case Change::TakenBack: {
      EXPECT_EQ(lines[1].rfind(kAskedPrefix, 0), 0u) << lines[1];
      EXPECT_NE(lines[1].find(change.expected), std::string::npos) << lines[1];
      EXPECT_EQ(lines.back(), "status: Importation retirée.");
      // The destination before the import, as the optimisation left it.
      const Lines copied = everyRow(reached == Reached::AfterOptimisation
                                        ? optimisedCopy()
                                        : dir_->file("importee.fdb"));
      Lines expected = without(copied, runRows());
      // Only for cases whose added rows must survive, such as association 90008. Done for the
      // others, it would also bring back edited run rows, which differ from the imported text and
      // so look like additions. The list is sorted again because everyRow returns sorted rows and
      // the vectors are compared position by position.
      if (change.keepsAdded) {
        const Lines added = without(changed, copied);
        expected.insert(expected.end(), added.begin(), added.end());
        std::sort(expected.begin(), expected.end());
      }
      EXPECT_TRUE(everyRow(path) == expected);
      break;
    }
    case Change::Failed:
      // Choice, confirmation, progress, interruption, error. The refusal comes from the trigger
      // once rows are being deleted, so equality with `changed` shows that whatever had been
      // removed by then was put back.
      ASSERT_EQ(lines.size(), 5u) << result.output;
      EXPECT_EQ(lines[3], "status: Retrait interrompu.");
      EXPECT_NE(lines[4].find(change.expected), std::string::npos) << lines[4];
      EXPECT_TRUE(everyRow(path) == changed);
      break;
  }
}

// Joins the change's name and the way the destination is reached, as in "AddedEvent_Server". The
// list of names must follow the order of Reached, whose value is the index.
std::string caseName(
    const ::testing::TestParamInfo<std::tuple<Change, Reached>>& info) {
  static const char* const kReached[] = {"Embedded", "Server",
                                         "AfterOptimisation"};
  return std::string(std::get<0>(info.param).name) + "_" +
         kReached[static_cast<int>(std::get<1>(info.param))];
}

// Runs each change in each of the three ways: 22 changes make 66 tests. The server ones are
// skipped where there is no server.
INSTANTIATE_TEST_SUITE_P(
    Withdrawal, TakeBackAfter,
    ::testing::Combine(::testing::ValuesIn(kChanges),
                       ::testing::Values(Reached::Embedded, Reached::Server,
                                         Reached::AfterOptimisation)),
    caseName);

// Without a record of the run on this computer (made by an earlier version,
// or elsewhere), the confirmation says what goes: every row hanging on the
// run's individuals and media, Annuler first; rows others added there that
// look outside that shape still stop it.
TEST_F(AfterAnImport, WithoutARecordTheRunGoesByItsShape) {
  // A data folder of its own, empty, stands for another computer: the import was recorded
  // elsewhere, so the take-back finds no record of it here.
  testsupport::TempDir elsewhere(testsupport::Reach::Private);
  scenario::RunOptions noRecord;
  noRecord.dataHome = elsewhere.path().string();

  // The added event hangs on an imported person of folder 1 but lies in folder 2. That puts it
  // outside the run's shape, so it is refused; a row added in the run's own folder would be
  // removed with the run, as the confirmation below warns.
  std::string path = changedCopy(
      "INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,"
      "EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (90001,{person},2,'NOTE');");
  Lines changed = everyRow(path);
  scenario::Result result =
      scenario::run(withdrawScript(path, 1, line(), false), noRecord);
  EXPECT_EQ(shown(result).back(),
            "message: Retrait impossible\\r\\n1 ligne ajoutée ou modifiée "
            "depuis fait référence\\r\\naux lignes de cette importation "
            ":\\r\\nEVENEMENTS_IND EV_IND_CLEF=90001")
      << result.output;
  EXPECT_TRUE(everyRow(path) == changed);

  // The second half starts from a fresh copy without the foreign event, so this time the take-back
  // goes through. The counts are the same as in the NothingChanged case, which has a record.
  path = changedCopy("");
  result = scenario::run(withdrawScript(path, 1, line()), noRecord);
  const Lines lines = shown(result);
  ASSERT_EQ(lines.size(), 4u) << result.output;
  EXPECT_EQ(lines[1],
            "confirm: Retirer une importation | ATTENTION\\r\\nAucun relevé "
            "de cette importation sur cet ordinateur.\\r\\nLes individus "
            "et médias de cette importation vont être supprimés avec tout ce "
            "qui s'y rattache, y compris ce qui a été ajouté depuis "
            ":\\r\\nIndividus (INDIVIDU) : "
            "4\\r\\nMédias (MULTIMEDIA) : 1\\r\\nAdresses (ADRESSES_IND) : "
            "1\\r\\nÉvénements individuels (EVENEMENTS_IND) :"
            " 2\\r\\nUnions (T_UNION) : 2\\r\\nÉvénements familiaux "
            "(EVENEMENTS_FAM) : 2\\r\\nTémoins et associés (T_ASSOCIATIONS) :"
            " 2\\r\\nSources (SOURCES_RECORD) : 3\\r\\nLiens vers les médias "
            "(MEDIA_POINTEURS) : "
            "5\\r\\nNoms (NOM_ATTACHEMENT) : 1 -> Retirer");
  EXPECT_EQ(lines.back(), "status: Importation retirée.");
  EXPECT_TRUE(everyRow(path) == beforeImport());
}

// Two runs of the same origin folder are told apart by their individuals and
// their marker's number; an event of the first moved onto the second's copy
// of a person stops the second's take-back.
TEST_F(AfterAnImport, TwoRunsOfTheSameFolderAreToldApart) {
  const std::string path = changedCopy("");
  // The answer stands ahead of the import in the script, so it is ready when the import asks
  // whether to go on with a folder that was imported before.
  const scenario::Result again = scenario::run(
      "answer Poursuivre\n" +
      importtest::importScript(dir_->file("origine.fdb"), 1, path, 1));
  ASSERT_EQ(importtest::runLines(again.lines).back(),
            "status: Importation terminée.")
      << again.output;
  {
    auto db = open(path);
    // Makes a row of the first run depend on the second: {event} is an event the first run wrote,
    // and the highest CLE_FICHE is taken to be a person of the second run, the last to receive
    // keys.
    testdb::runScript(*db,
                      withKeys("UPDATE EVENEMENTS_IND SET EV_IND_KLE_FICHE="
                               "(SELECT max(CLE_FICHE) FROM INDIVIDU) WHERE "
                               "EV_IND_CLEF={event};"));
  }
  const Lines changed = everyRow(path);
  const std::vector<std::string> markers = markerKeys(path);
  ASSERT_EQ(markers.size(), 2u);
  // Both runs come from the same folder and hold 4 individuals, so their labels differ only in the
  // marker's number. This ending is also what the script chooses by, as the beginning would fit
  // both entries.
  const std::string second = " (4 individus, n° " + markers[1] + ")";
  const std::string first = " (4 individus, n° " + markers[0] + ")";
  const scenario::Result result =
      scenario::run(withdrawScript(path, 1, second, false));
  const Lines lines = shown(result);
  ASSERT_EQ(lines.size(), 3u) << result.output;
  const std::string listed = line() + kAnyDay + kFamille;
  EXPECT_EQ(lines[0], "choice: Retirer une importation | " + listed + second +
                          " || " + listed + first + " -> " + listed + second);
  // To the second run, the first run's event is a foreign row like one typed in by hand: it hangs
  // on one of the second run's individuals without being among the rows that run wrote.
  EXPECT_EQ(lines[2], withKeys("message: Retrait impossible\\r\\n1 ligne "
                               "ajoutée ou modifiée depuis l'importation "
                               "dépend de ses individus :\\r\\nEVENEMENTS_IND "
                               "EV_IND_CLEF={event}"));
  EXPECT_TRUE(everyRow(path) == changed);
}

// A program that is writing a row onto the run's people when the removal
// starts is waited for, and its row then stops the take-back: nothing is
// removed from under it.
TEST_F(AfterAnImport, AWriterBesideTheRemovalIsWaitedFor) {
  SKIP_WITHOUT_SERVER();
  const std::string path = changedCopy("");
  const Lines before = everyRow(path);
  // This connection stays open beside the scenario's, and both go through the server. The insert
  // is left uncommitted until the commit below, which is what makes the row one still being
  // written when the removal starts.
  auto writer = open(testsupport::throughServer(path));
  writer->executeImmediate(withKeys(
      "INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,"
      "EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (90001,{person},1,'NOTE')"));
  // Runs the scenario while this thread goes on, so that the writer can commit in the middle of
  // the take-back. wait() below collects the result.
  scenario::Background withdrawal(
      withdrawScript(testsupport::throughServer(path), 1, line()));
  // This status comes after the confirmation, so the first check has passed without the pending
  // row and the removal is under way. The time limit keeps a stuck scenario from blocking the
  // test.
  ASSERT_TRUE(withdrawal.waitForLine("status: Retrait en cours...",
                                     std::chrono::seconds(30)));
  // Gives the removal time to run into the pending row before the commit releases it. The expected
  // message does not depend on the exact moment: once committed, the row stops the take-back.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  writer->commit();
  // Closes the writer's connection before the result is awaited and the file is read again through
  // its plain path.
  writer.reset();
  const scenario::Result result = withdrawal.wait();
  // The same refusal as for an event added beforehand, but here it comes after the confirmation
  // and the progress status, so the references are checked again once the removal has begun.
  EXPECT_EQ(shown(result).back(),
            "message: Retrait impossible\\r\\n1 ligne ajoutée ou modifiée "
            "depuis l'importation dépend de ses individus :\\r\\n"
            "EVENEMENTS_IND EV_IND_CLEF=90001")
      << result.output;
  // The imported rows are still there, plus the one row the writer added.
  EXPECT_EQ(everyRow(path).size(), before.size() + 1);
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
    // The procedures first get bodies that name no table, and this is committed before the drops,
    // because Firebird refuses to drop a table that a procedure still depends on. The key
    // procedure adds 1000 to the generator, so a generator at 0 gives 1001 first, clear of
    // individual 500. SET TERM keeps the semicolons inside the bodies from ending the statements
    // early.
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
  // Stands in for a check of the import's own result, which is not kept. The rows confirmed below
  // add up to 17, so a run that worked passes the margin of 10, while one that wrote nothing stops
  // the test here.
  ASSERT_GT(everyRow(path).size(), before.size() + 10);
  const scenario::Result result = scenario::run(
      withdrawScript(path, 1, origin + " dossier 1 dans dossier 1"));
  const Lines lines = shown(result);
  ASSERT_EQ(lines.size(), 5u) << result.output;
  // The same counts as for a current destination, but the list ends at the sources: the lines for
  // MEDIA_POINTEURS and NOM_ATTACHEMENT are absent, as those tables were dropped above.
  EXPECT_EQ(lines[1],
            kAskedPrefix +
                "\\r\\nIndividus (INDIVIDU) : 4\\r\\nMédias (MULTIMEDIA) : "
                "1\\r\\nAdresses (ADRESSES_IND) : 1\\r\\nÉvénements "
                "individuels (EVENEMENTS_IND) : "
                "2\\r\\nUnions (T_UNION) : 2\\r\\nÉvénements familiaux "
                "(EVENEMENTS_FAM) : "
                "2\\r\\nTémoins et associés (T_ASSOCIATIONS) : 2\\r\\nSources "
                "(SOURCES_RECORD) : "
                "3 -> Retirer");
  // The message about the missing procedure comes between the progress and the final status, and
  // does not undo the removal: the run is still reported as taken back and the rows are as before.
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
  // One copy serves all three cases, since none may change it; each is compared with the same
  // snapshot, so a change made by one would show at once.
  const std::string path = changedCopy("");
  const Lines imported = everyRow(path);
  struct Case {
    const char* name;
    std::string script;
    // The end of the last line shown, not the whole of it, so a long confirmation need not be
    // written out.
    std::string last;
  };
  // The first script names no destination at all. In the third, a run is chosen, so the choice
  // line ends with that run's label; only the confirmation can end with " -> Annuler", which
  // proves that the question was reached.
  const Case cases[] = {
      {"no destination", "menu &Retirer une importation\n",
       "message: Opération interdite\\r\\nDossier de destination non défini"},
      {"Annuler in the list",
       "destination " + path +
           "\nchoose Annuler\nmenu &Retirer une importation\n",
       "choice: Retirer une importation | " + line() + kAnyDay + kFamille +
           " (4 individus, n° " + markerKeys(path).front() + ") -> Annuler"},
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
    // Tests that the line ends with `last`. The size is compared first because the subtraction is
    // unsigned: for a shorter line it would wrap round and substr would throw.
    EXPECT_TRUE(lines.back().size() >= c.last.size() &&
                lines.back().substr(lines.back().size() - c.last.size()) ==
                    c.last)
        << lines.back();
    EXPECT_TRUE(everyRow(path) == imported);
  }
}

}  // namespace
