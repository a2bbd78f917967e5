// The folder commands of the destination's popup menus and the database
// reset, played through the scenario player on real embedded databases.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "MaintenanceSupport.h"

namespace {

using maintenancetest::Db;
using maintenancetest::shown;

// The folder list follows as entries of key, comma and name, joined by " | ", with "*" before the
// selected one. Keys are padded to two columns, hence "1 , Alpha" but "12, Douze". An empty list
// leaves just this prefix, trailing space included.
const std::string kDump = "state: ComboBoxDossierCible: ";
// The doubled backslashes expect the characters \r\n spelled out, since a dialog of several lines
// takes one line of the player's output. The constant stops after "-> " so that a test can append
// the button taken.
const std::string kConfirmEmptyFolder =
    "confirm: Vidage du dossier de destination | ATTENTION\\r\\nEn poursuivant "
    "vous supprimerez le contenu\\r\\ndu dossier de destination en cours -> ";
const std::string kConfirmDeleteFolder =
    "confirm: Suppression du dossier de destination | ATTENTION\\r\\nEn "
    "poursuivant vous supprimerez le contenu\\r\\ndu dossier de destination en "
    "cours\\r\\net le dossier lui-même -> ";
const std::string kConfirmReset =
    "confirm: Vidage de la base de destination | ATTENTION\\r\\nEn poursuivant "
    "vous supprimerez le contenu et\\r\\nréinitialiserez la base de "
    "destination "
    "en cours -> ";
const std::string kInputCreate =
    "input: Création nouveau dossier | Nom du nouveau dossier: | Nouveau "
    "Dossier -> ";
// Unlike the creation prompt, this one stops before the box's initial content: a test appends the
// folder's present name, then " -> " and the answer.
const std::string kInputRename =
    "input: Modification du nom du dossier | Nouveau nom du dossier: | ";
const std::string kNoBase =
    "message: Opération interdite\\r\\nBase de destination non définie";
const std::string kNoFolder =
    "message: Opération interdite\\r\\nDossier de destination non défini";
const std::string kLastFolder =
    "message: Opération interdite\\r\\nIl doit rester au moins un dossier "
    "dans la base";
const std::string kConnectionError =
    "message: Erreur BASE : Impossible de se connecter à la base de "
    "destination...";
// A beginning and not a whole message: tests look for it at position 0 and leave the rest of the
// text unchecked.
const std::string kUnstorablePrefix =
    "message: Opération interdite\\r\\nNom de dossier \"Ωmega\" "
    "refusé\\r\\nLe caractère « Ω »";

// What the destination side shows: the folder list, the key, the counter and
// the grid's row count.
std::vector<std::string> destination(const std::string& entries,
                                     const std::string& key, int individuals) {
  // One number serves both the label and the grid, so a counter that disagrees with the rows
  // displayed fails the comparison. The lines stand in the order of the dump, which matters
  // because whole vectors are compared.
  const std::string n = std::to_string(individuals);
  return {"state: LabelCible: Individus dans le dossier de destination: " + n,
          kDump + entries, "state: DossierCible: " + key,
          "state: GridCible: " + n + " rows"};
}

// Joins the dialog lines a case expects with the state lines of destination(), keeping their
// order: questions first, then what the dump shows.
std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string replaceAll(std::string text, const std::string& from,
                       const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty, for an empty one is found at each
  // position and the loop would not end.
  for (auto pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

// The kinds of line the cases compare in full. Status lines are left out, so an expected list does
// not have to spell them out; a test that cares about them asks for "status:" itself.
const std::initializer_list<std::string_view> kShownPrefixes = {
    "message:",
    "confirm:",
    "input:",
    "error:",
    "state: ComboBoxDossierCible:",
    "state: DossierCible:",
    "state: LabelCible:",
    "state: GridCible:"};

// Three folders: Alpha (key 1, a dozen individuals with media), Beta (2,
// empty) and Gamma (3, five individuals). Built once, copied for each case.
class FolderCommands : public ::testing::Test {
 protected:
  // GoogleTest runs this once per suite, and the parameterized suite derived from this fixture is
  // a suite of its own, so each builds its own template. The test bodies only copy from it.
  static void SetUpTestSuite() {
    templateDir_ = new testsupport::TempDir;
    const std::string path = templateDir_->file("modele.fdb");
    testdb::createDatabase(path);
    Db db(path);
    // The keys are asserted because scripts and expected lines name folders 1, 2 and 3 literally.
    ASSERT_EQ(testdb::addFolder(db.connection(), "Alpha"), 1);
    ASSERT_EQ(testdb::addFolder(db.connection(), "Beta"), 2);
    ASSERT_EQ(testdb::addFolder(db.connection(), "Gamma"), 3);
    testdb::GenerateOptions options;
    options.individuals = 12;
    options.individualsPerMedia = 3;
    options.mediaBytes = 300;
    options.frenchNames = false;
    testdb::generateFolder(db.connection(), 1, options);
    // The other options stay as set for Alpha, so only the number of individuals differs. The two
    // folders hold 12 + 5 = 17 individuals, the total expected wherever a command must change
    // nothing.
    options.individuals = 5;
    testdb::generateFolder(db.connection(), 3, options);
    ASSERT_EQ(db.count("INDIVIDU", "KLE_DOSSIER=1"), 12);
    ASSERT_EQ(db.count("INDIVIDU", "KLE_DOSSIER=3"), 5);
    // Without media in Alpha at the start, the cases that expect no MULTIMEDIA row after emptying
    // or deleting it would pass without proving anything.
    ASSERT_GT(db.count("MULTIMEDIA", "MULTI_DOSSIER=1"), 0);
  }
  static void TearDownTestSuite() {
    // Reset to null after the deletion, so that the next suite's setup starts from a pointer that
    // refers to nothing.
    delete templateDir_;
    templateDir_ = nullptr;
  }

  // A fresh copy of the three-folder database.
  std::string freshCopy() {
    // copy_file throws when the target exists, so this can be called once per test, unless the
    // copy is removed in between.
    const std::string path = dir_.file("arbre.fdb");
    std::filesystem::copy_file(templateDir_->file("modele.fdb"), path);
    return path;
  }

  // Scripts write $DB for the database under test and $DIR for this test's own folder, the latter
  // to name a file that does not exist there. A script without $DB can be played with an empty
  // path.
  scenario::Result play(const std::string& script, const std::string& db) {
    return scenario::run(replaceAll(replaceAll(script, "$DB", db), "$DIR",
                                    dir_.path().string()));
  }

  // The template is static and shared by the tests of a suite, while dir_ belongs to the fixture
  // object, which GoogleTest makes anew for each test. What one test writes is therefore not seen
  // by the next.
  static testsupport::TempDir* templateDir_;
  testsupport::TempDir dir_;
};

testsupport::TempDir* FolderCommands::templateDir_ = nullptr;

struct Case {
  const char* name;
  // Player commands, one per line. An "answer" line comes before the menu command whose question
  // it replies to.
  std::string script;
  std::vector<std::string> expected;
  // Row counts afterwards: "TABLE" or "TABLE|where" -> count.
  std::map<std::string, std::int64_t> counts;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Failures then show the case's name instead of a dump of its fields.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FolderCommandsByCase : public FolderCommands,
                             public ::testing::WithParamInterface<Case> {};

// No entry is marked as selected here: a caller puts "*" in front to expect Alpha selected, or
// appends further entries and marks one of those.
const std::string kAll = "1 , Alpha | 2 , Beta | 3 , Gamma";

// Checks each case twice: by what the program displayed, then by what a new connection reads in
// the file once the run is over. A display that is right over rows left behind still fails.
TEST_P(FolderCommandsByCase, EmptyDeleteAndResetOfTheDestination) {
  const Case& c = GetParam();
  const std::string path = freshCopy();
  const scenario::Result result = play(c.script, path);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(shown(result, kShownPrefixes), c.expected) << result.output;
  Db db(path);
  for (const auto& [what, count] : c.counts) {
    // "INDIVIDU|KLE_DOSSIER=1" gives the table INDIVIDU and the condition KLE_DOSSIER=1. Without a
    // bar, find returns npos, substr(0, npos) keeps the whole text as the table, and the empty
    // condition counts all its rows.
    const auto bar = what.find('|');
    const std::string table = what.substr(0, bar);
    const std::string where =
        bar == std::string::npos ? "" : what.substr(bar + 1);
    EXPECT_EQ(db.count(table, where), count) << what;
  }
  // Disconnected first, so that this connection no longer holds the file when it is removed.
  db.connection().disconnect();
  std::filesystem::remove(path);
}

// Deleting a folder selects the first one left: 2 after 1 goes, 1 after 3 goes. The refusal to
// delete the last folder comes without a question, so the third deletion in that script has no
// answer line. A reset does not reuse keys: after 1 to 3, the single new folder gets 4.
INSTANTIATE_TEST_SUITE_P(
    Maintenance, FolderCommandsByCase,
    ::testing::ValuesIn(std::vector<Case>{
        {"EmptyTheSelectedFolder",
         "destination $DB\nanswer Poursuivre\nmenu &Vider dossier\ndump",
         concat({{kConfirmEmptyFolder + "Poursuivre"},
                 destination("*1 , Alpha | 2 , Beta | 3 , Gamma", "1", 0)}),
         {{"DOSSIER", 3},
          {"INDIVIDU|KLE_DOSSIER=1", 0},
          {"MULTIMEDIA|MULTI_DOSSIER=1", 0},
          {"INDIVIDU|KLE_DOSSIER=3", 5}}},
        {"EmptyingCancelled",
         "destination $DB\nanswer Annuler\nmenu &Vider dossier\ndump",
         concat({{kConfirmEmptyFolder + "Annuler"},
                 destination("*" + kAll, "1", 12)}),
         {{"INDIVIDU", 17}}},
        {"EmptyAFolderThatHoldsNothing",
         "destination $DB\nselect-destination 2\nanswer Poursuivre\n"
         "menu &Vider dossier\ndump",
         concat({{kConfirmEmptyFolder + "Poursuivre"},
                 destination("1 , Alpha | *2 , Beta | 3 , Gamma", "2", 0)}),
         {{"DOSSIER", 3}, {"INDIVIDU", 17}}},
        {"DeleteTheFirstFolder",
         "destination $DB\nanswer Poursuivre\nmenu &Supprimer dossier\ndump",
         concat({{kConfirmDeleteFolder + "Poursuivre"},
                 destination("*2 , Beta | 3 , Gamma", "2", 0)}),
         {{"DOSSIER", 2},
          {"DOSSIER|CLE_DOSSIER=1", 0},
          {"INDIVIDU|KLE_DOSSIER=1", 0},
          {"MULTIMEDIA|MULTI_DOSSIER=1", 0},
          {"INDIVIDU", 5}}},
        {"DeleteAnotherFolder",
         "destination $DB\nselect-destination 3\nanswer Poursuivre\n"
         "menu &Supprimer dossier\ndump",
         concat({{kConfirmDeleteFolder + "Poursuivre"},
                 destination("*1 , Alpha | 2 , Beta", "1", 12)}),
         {{"DOSSIER", 2}, {"DOSSIER|CLE_DOSSIER=3", 0}, {"INDIVIDU", 12}}},
        {"DeletionCancelled",
         "destination $DB\nanswer Annuler\nmenu &Supprimer dossier\ndump",
         concat({{kConfirmDeleteFolder + "Annuler"},
                 destination("*" + kAll, "1", 12)}),
         {{"DOSSIER", 3}, {"INDIVIDU", 17}}},
        {"DeletionsDownToTheLastFolder",
         "destination $DB\nanswer Poursuivre\nmenu &Supprimer dossier\n"
         "answer Poursuivre\nmenu &Supprimer dossier\nmenu &Supprimer dossier\n"
         "dump",
         concat({{kConfirmDeleteFolder + "Poursuivre",
                  kConfirmDeleteFolder + "Poursuivre", kLastFolder},
                 destination("*3 , Gamma", "3", 5)}),
         {{"DOSSIER", 1}, {"INDIVIDU", 5}}},
        {"ResetOfADatabaseWithSeveralFolders",
         "destination $DB\nanswer Poursuivre\nmenu &Vider la base\ndump",
         concat({{kConfirmReset + "Poursuivre"},
                 destination("*4 , Premier dossier", "4", 0)}),
         {{"DOSSIER", 1},
          {"DOSSIER|CLE_DOSSIER=4 and NOM_DOSSIER='Premier dossier' and "
           "DS_VERROU=0 and DS_INFOS='Vous pouvez changer le nom et les "
           "informations de ce dossier'",
           1},
          {"INDIVIDU", 0},
          {"MULTIMEDIA", 0}}},
        {"ResetCancelled",
         "destination $DB\nanswer Annuler\nmenu &Vider la base\ndump",
         concat({{kConfirmReset + "Annuler"},
                 destination("*" + kAll, "1", 12)}),
         {{"DOSSIER", 3}, {"INDIVIDU", 17}}},
        // Enter takes the default button, which is "Annuler" wherever the
        // user's work would go.
        {"EnterOnEachDestructiveQuestion",
         "destination $DB\nanswer Enter\nmenu &Vider dossier\n"
         "answer Enter\nmenu &Supprimer dossier\nanswer Enter\n"
         "menu &Vider la base\ndump",
         concat({{kConfirmEmptyFolder + "Annuler",
                  kConfirmDeleteFolder + "Annuler", kConfirmReset + "Annuler"},
                 destination("*" + kAll, "1", 12)}),
         {{"DOSSIER", 3}, {"INDIVIDU", 17}}},
        // The list still holds the previous database's folders, but the
        // connection is gone: every command refuses in its own order.
        {"RefusalsAfterAFailedReconnection",
         "destination $DB\ndestination $DIR/absente.fdb\nmenu &Supprimer "
         "dossier\nmenu &Vider dossier\nmenu &Nouveau dossier\nmenu &Modifier "
         "désignation\nanswer Poursuivre\nmenu &Vider la base\nmenu &Optimiser "
         "la base",
         {kConnectionError, kConnectionError, kNoFolder, kNoFolder, kNoBase,
          kNoBase, kConfirmReset + "Poursuivre", kNoBase, kNoBase},
         {{"DOSSIER", 3}, {"INDIVIDU", 17}}},
    }),
    testsupport::CaseName());

// The script opens no destination, hence the empty path. Compare with the failed reconnection
// above, where the list still has three folders: there the deletion gets past the one-folder rule
// and is refused for want of a folder.
TEST_F(FolderCommands, RefusalsWithoutDestinationComeInTheirOrder) {
  // "&Supprimer dossier" answers the one-folder rule before the connection;
  // "&Vider la base" asks before it tests the connection.
  const scenario::Result result = play(
      "menu &Nouveau dossier\nmenu &Modifier désignation\nmenu &Vider "
      "dossier\nmenu &Supprimer dossier\nanswer Annuler\nmenu &Vider la "
      "base\nanswer Poursuivre\nmenu &Vider la base\nmenu &Optimiser la "
      "base\ndump",
      "");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // With no folder selected the label ends without a colon and number, so destination() cannot
  // build these lines and they are written out.
  EXPECT_EQ(
      shown(result, kShownPrefixes),
      (std::vector<std::string>{
          kNoBase, kNoBase, kNoFolder, kLastFolder, kConfirmReset + "Annuler",
          kConfirmReset + "Poursuivre", kNoBase, kNoBase,
          "state: LabelCible: Individus dans le dossier de destination", kDump,
          "state: DossierCible: ", "state: GridCible: 0 rows"}))
      << result.output;
  // Commands that were refused or cancelled must not have announced any work.
  EXPECT_EQ(shown(result, {"status:"}), std::vector<std::string>{});
}

TEST_F(FolderCommands, NewFolderNamesAreTrimmedCutAndBound) {
  const std::string path = freshCopy();
  // Forty characters, of which the first thirty are kept, ending inside "Lefèvre". The limit
  // counts characters and not UTF-8 bytes: the cut name has three accented letters, so it takes 33
  // bytes in UTF-8.
  const std::string long40 = "Généalogie des familles Lefèvre et Brûlé";
  const std::string cut30 = "Généalogie des familles Lefèvr";
  const scenario::Result result = play(
      "destination $DB\n"
      "answer Cancel\nmenu &Nouveau dossier\n"
      "answer OK Ωmega\nmenu &Nouveau dossier\n"
      "answer OK Martin\nmenu &Nouveau dossier\n"
      "answer OK    Famille Dupont   \nmenu &Nouveau dossier\n"
      "answer OK " +
          long40 +
          "\nmenu &Nouveau dossier\n"
          "answer OK L'Hôpital\nmenu &Nouveau dossier\n"
          "answer OK    \nmenu &Nouveau dossier\n"
          "answer OK \nmenu &Nouveau dossier\n"
          "dump",
      path);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The input lines repeat the answer as given, spaces included; trimming and cutting show only in
  // the folder list and in the table. The eight boxes are one cancelled, one refused and six that
  // create a folder.
  EXPECT_EQ(
      shown(result, {"input:"}),
      (std::vector<std::string>{
          kInputCreate + "Cancel", kInputCreate + "OK Ωmega",
          kInputCreate + "OK Martin", kInputCreate + "OK    Famille Dupont   ",
          kInputCreate + "OK " + long40, kInputCreate + "OK L'Hôpital",
          kInputCreate + "OK    ", kInputCreate + "OK "}));
  // The refused name consumed no key: the created folders are 4 to 9.
  const auto messages = shown(result, {"message:", "error:"});
  ASSERT_EQ(messages.size(), 1u) << result.output;
  EXPECT_EQ(messages[0].rfind(kUnstorablePrefix, 0), 0u) << messages[0];
  // Blank and empty answers both create a folder with an empty name, here 8 and 9. The last one
  // created is selected and has no individuals, hence key 9 and a count of 0.
  EXPECT_EQ(
      shown(result, {"state: ComboBoxDossierCible:", "state: DossierCible:",
                     "state: LabelCible:", "state: GridCible:"}),
      destination(kAll + " | 4 , Martin | 5 , Famille Dupont | 6 , " + cut30 +
                      " | 7 , L'Hôpital | 8 ,  | *9 , ",
                  "9", 0));

  Db db(path);
  // Three folders from the template and six created; neither the cancelled box nor the refused
  // name left a row.
  EXPECT_EQ(db.count("DOSSIER"), 9);
  const std::map<int, std::string> names = {
      {4, "Martin"}, {5, "Famille Dupont"},
      {6, cut30},    {7, "L'Hôpital"},
      {8, ""},       {9, ""}};
  for (const auto& [key, name] : names) {
    const std::string where =
        " from DOSSIER where CLE_DOSSIER=" + std::to_string(key);
    // The apostrophe of "L'Hôpital" would end a quoted SQL literal early, so reading the name back
    // intact shows that it reached the statement as a value.
    EXPECT_EQ(db.value("select NOM_DOSSIER" + where), name) << key;
    EXPECT_EQ(db.value("select DS_VERROU" + where), "0") << key;
    EXPECT_EQ(db.value("select DS_INFOS" + where),
              "Vous pouvez changer le nom et les informations de ce dossier")
        << key;
  }
  // Thirty characters, one byte each in the database.
  EXPECT_EQ(db.value("select octet_length(NOM_DOSSIER) from DOSSIER where "
                     "CLE_DOSSIER=6"),
            "30");
}

// The list is in key order and the selection goes to its last entry, which is the new folder only
// when its key is the highest. Here the new key is lower than those present, so another folder
// ends up selected.
TEST_F(FolderCommands, NewFolderBelowExistingKeysSelectsTheLastEntry) {
  const std::string path = dir_.file("cles.fdb");
  testdb::createDatabase(path);
  {
    Db db(path);
    testdb::addFolder(db.connection(), "Cinq", 5);
    testdb::addFolder(db.connection(), "Douze", 12);
    // Only folder 12 gets individuals, so a count of 3 in the dump tells that the display follows
    // folder 12 and not the new, empty one.
    testdb::GenerateOptions options;
    options.individuals = 3;
    options.individualsPerMedia = 0;
    options.frenchNames = false;
    testdb::generateFolder(db.connection(), 12, options);
    // Puts the sequence back below the keys given by hand, so that the next folder created gets
    // key 1.
    db.connection().executeImmediate(
        "alter sequence GEN_DOSSIER restart with 0");
    // Committed, and the connection's scope ended, before the player opens the file: its own
    // connection would not see uncommitted changes.
    db.connection().commit();
  }
  const scenario::Result result = play(
      "destination $DB\nanswer OK Nouveau\nmenu &Nouveau dossier\ndump", path);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(
      shown(result, kShownPrefixes),
      concat({{kInputCreate + "OK Nouveau"},
              destination("1 , Nouveau | 5 , Cinq | *12, Douze", "12", 3)}));
  Db db(path);
  EXPECT_EQ(db.value("select NOM_DOSSIER from DOSSIER where CLE_DOSSIER=1"),
            "Nouveau");
}

// Two folders whose keys are neither 1 nor consecutive, so that a rename going by position in the
// list instead of by key would show. The spaces around "L'Hôpital" are gone from the name stored,
// and the 40-character name is cut at 30 as on creation.
TEST_F(FolderCommands, RenameKeepsTheKeyAndStoresTheNameAsTyped) {
  const std::string path = dir_.file("noms.fdb");
  testdb::createDatabase(path);
  {
    Db db(path);
    testdb::addFolder(db.connection(), "Durand", 7);
    testdb::addFolder(db.connection(), "Petit", 9);
  }
  const std::string long40 = "Généalogie des familles Lefèvre et Brûlé";
  const std::string cut30 = "Généalogie des familles Lefèvr";
  const scenario::Result result = play(
      "destination $DB\n"
      "answer OK   L'Hôpital  \nmenu &Modifier désignation\ndump\n"
      "answer OK " +
          long40 +
          "\nmenu &Modifier désignation\n"
          "answer Cancel\nmenu &Modifier désignation\n"
          "answer OK Ωmega\nmenu &Modifier désignation\ndump\n"
          "answer OK Martin\nmenu &Modifier désignation\ndump\n"
          "select-destination 9\nanswer OK \nmenu &Modifier désignation\ndump",
      path);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // Each input box shows the name stored by the previous step.
  EXPECT_EQ(
      shown(result,
            {"input:", "state: ComboBoxDossierCible:", "state: DossierCible:"}),
      (std::vector<std::string>{
          kInputRename + "Durand -> OK   L'Hôpital  ",
          kDump + "*7 , L'Hôpital | 9 , Petit",
          "state: DossierCible: 7",
          kInputRename + "L'Hôpital -> OK " + long40,
          kInputRename + cut30 + " -> Cancel",
          kInputRename + cut30 + " -> OK Ωmega",
          kDump + "*7 , " + cut30 + " | 9 , Petit",
          "state: DossierCible: 7",
          kInputRename + cut30 + " -> OK Martin",
          kDump + "*7 , Martin | 9 , Petit",
          "state: DossierCible: 7",
          kInputRename + "Petit -> OK ",
          kDump + "7 , Martin | *9 , ",
          "state: DossierCible: 9",
      }))
      << result.output;
  const auto messages = shown(result, {"message:", "error:"});
  // Just the name with the Ω is refused; the cut name and the empty one are accepted without a
  // message.
  ASSERT_EQ(messages.size(), 1u) << result.output;
  EXPECT_EQ(messages[0].rfind(kUnstorablePrefix, 0), 0u) << messages[0];
  Db db(path);
  EXPECT_EQ(db.value("select NOM_DOSSIER from DOSSIER where CLE_DOSSIER=7"),
            "Martin");
  EXPECT_EQ(db.value("select NOM_DOSSIER from DOSSIER where CLE_DOSSIER=9"),
            "");
  EXPECT_EQ(db.count("DOSSIER"), 2);
}

// A termination signal while "Vider la base" deletes (each individual's
// deletion slowed to half a second, seconds in all): the running statement is
// cancelled and rolled back, and the program ends within two seconds with
// the database as it was; embedded and through the local server.
TEST_F(FolderCommands, SignalDuringTheResetEndsAtOnceWithNothingChanged) {
  using namespace std::chrono_literals;
  for (const bool server : {false, true}) {
    SCOPED_TRACE(server ? "through the local server" : "embedded");
    // The server pass is skipped, not failed, where no client for a local server is available; the
    // embedded pass has already run by then.
    if (server && testsupport::localServerClient().empty()) continue;
    // Each pass has its own file name, because both share dir_ and copy_file throws on an existing
    // target.
    const std::string path =
        server ? dir_.file("serveur.fdb") : dir_.file("integre.fdb");
    std::filesystem::copy_file(templateDir_->file("modele.fdb"), path);
    std::map<std::string, std::int64_t> before;
    {
      Db db(path);
      // The trigger loops on the clock until 500 ms have passed. It reads cast('NOW' as timestamp)
      // because CURRENT_TIMESTAMP keeps one value for the whole statement, and the loop would not
      // end. With 17 individuals, deleting them takes at least 8.5 seconds.
      db.execute(
          "create trigger TR_LENT for INDIVIDU before delete as "
          "declare t timestamp; begin t = cast('NOW' as timestamp); "
          "while (datediff(millisecond from t to cast('NOW' as timestamp)) "
          "< 500) do t = t; end");
      for (const char* table : {"INDIVIDU", "MULTIMEDIA", "DOSSIER"})
        before[table] = db.count(table);
    }
    scenario::Background player(
        "destination " + path + "\nanswer Poursuivre\nmenu &Vider la base\n",
        {.localServer = server});
    // The question's line marks the moment from which the reset can start, since the answer is
    // already in the script. Waiting for it keeps the program's start-up time out of the delay
    // that follows.
    ASSERT_TRUE(player.waitForLine("confirm:", 30s));
    // Well into the deletes, which take seconds in all.
    std::this_thread::sleep_for(1500ms);
    // Taken before the signal is sent, so that the two seconds cover its delivery, the cancelling,
    // the rollback and the end of the process. Some 7 of the 8.5 seconds of deletes remain, so a
    // program that let them finish would miss the limit.
    const auto sent = std::chrono::steady_clock::now();
    player.signal(SIGTERM);
    const scenario::Result result = player.wait();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 2s);
    // The shell's convention for a process ended by a signal: 128 + 15 = 143 for SIGTERM.
    EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.output;
    // The counts are read the way the run reached the database, through the server or directly on
    // the file. As the deletes were under way, equal counts mean that they were rolled back.
    Db db(server ? testsupport::throughServer(path) : path);
    for (const auto& [table, count] : before)
      EXPECT_EQ(db.count(table), count) << table << "\n" << result.output;
  }
}

}  // namespace
