// The duplicate question asks only when the destination folder still holds
// rows of an earlier finished run of the same origin folder, whatever
// spelling of the origin's path reached it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImportSupport.h"
#include "ScenarioRunner.h"
#include "TestDatabase.h"
#include "database/Connection.h"
#include "import/record/RunMarkers.h"
#include "support/TestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// The question names the people the earlier run copied, which a merge would
// link instead.
const std::string kDuplicate =
    "confirm: Importation déjà faite | ATTENTION\\r\\nCe dossier d'origine a "
    "déjà été importé\\r\\ndans ce dossier de destination.\\r\\nUne nouvelle "
    "importation créera des doublons.\\r\\n5 personnes de ce dossier sont "
    "sans doute déjà dans le dossier de destination.\\r\\n« Fusionner » les "
    "relie à celles-ci au lieu de les copier. -> ";
// Shows that the run went ahead. A step answered "Annuler" expects the question without this line
// after it.
const std::string kStarted = "status: Importation en cours....";

std::string hostName() {
  // Zero-filled, and one byte longer than the size passed below, so the name stays terminated even
  // if it is cut short.
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

TEST(DatabaseIdentity, TheSameFileWhateverTheSpelling) {
  testsupport::TempDir dir;
  const std::string file = dir.file("a.fdb");
  const std::string other = dir.file("b.fdb");
  std::filesystem::create_directory(dir.path() / "sous");
  // Both files hold the same single byte and neither is a database, so neither content nor a
  // database header can tell them apart.
  for (const std::string& path : {file, other}) std::ofstream(path) << "x";
  std::filesystem::create_symlink(file, dir.path() / "lien.fdb");
  struct Case {
    std::string first, second;
    bool same;
  };
  // Spellings that name this computer must lead to the file itself, through links and "..". For
  // another host the pairs expect the path to be compared as text: host case, port, ".." and the
  // direction of slashes do not count, but the host does, so "serveur:" before a local path is not
  // the local file.
  const Case cases[] = {
      {file, dir.file("lien.fdb"), true},
      {file, dir.file("sous/../a.fdb"), true},
      {file, dir.path().string() + "//./a.fdb", true},
      {file, "localhost:" + file, true},
      {file, "LOCALHOST/3050:" + file, true},
      {file, "127.0.0.1:" + dir.file("lien.fdb"), true},
      {file, hostName() + ":" + file, true},
      {file, "inet://localhost:3050/" + file, true},
      {file, other, false},
      {file, "localhost:" + other, false},
      {"serveur:/data/x/../a.fdb", "Serveur/3051:/data/a.fdb", true},
      {"serveur:C:\\data\\a.fdb", "serveur:C:/data/a.fdb", true},
      {"serveur:/data/a.fdb", "autre:/data/a.fdb", false},
      {"serveur:" + file, file, false},
      {"C:\\data\\a.fdb", "C:\\data\\a.fdb", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " / " + c.second);
    EXPECT_EQ(importing::databaseIdentity(c.first) ==
                  importing::databaseIdentity(c.second),
              c.same);
  }
}

// One origin imported, then imported again by other spellings of its path,
// after "Vider dossier", and once more.
TEST(DuplicateQuestion, AsksOnlyWhileTheFolderHoldsRowsOfTheSameOrigin) {
  testsupport::TempDir dir;
  const std::string origin = dir.file("origine.fdb");
  const std::string destination = dir.file("destination.fdb");
  // Both databases get the same two folders; the imports read folder 1 or 2 of the origin and
  // write to folder 1 of the destination.
  for (const std::string& path : {origin, destination}) {
    database::Connection db;
    db.setDatabaseName(path);
    testdb::createDatabase(db);
    testdb::addFolder(db, "Famille", 1);
    testdb::addFolder(db, "Autre", 2);
  }
  {
    // The sizes matter: the final count of individuals rests on the 5 of folder 1.
    auto db = importtest::open(origin);
    testdb::generateFolder(*db, 1, {.individuals = 5});
    testdb::generateFolder(*db, 2, {.individuals = 3, .seed = 2});
  }
  std::filesystem::create_directory(dir.path() / "sous");
  std::filesystem::create_symlink(origin, dir.path() / "lien.fdb");
  // The folder argument is the origin's; the destination folder is 1 in each step.
  const auto import = [&](const std::string& spelling, int folder = 1) {
    return importtest::importScript(spelling, folder, destination, 1);
  };
  // The answer is given before the menu command, as in the import scripts, so that it is ready
  // when a question comes.
  const std::string emptyFolder = "destination " + destination +
                                  "\nanswer Poursuivre\nmenu &Vider dossier\n";
  struct Step {
    const char* name;
    std::string script;
    // The questions and start lines expected, in order.
    Lines asked;
    // "localhost:" reaches the run's server in the role of this computer's.
    bool localServer = false;
  };
  // The order matters, since each step finds the destination as the earlier ones left it. Folder 2
  // raises no question because only folder 1 was imported before it. After the folder is emptied
  // the question stays away, although the records of earlier runs remain in T_IMPORT_GEDCOM.
  const Step steps[] = {
      {"first import", import(origin), {kStarted}},
      {"a symbolic link",
       "answer Annuler\n" + import(dir.file("lien.fdb")),
       {kDuplicate + "Annuler"}},
      {"a path through ..",
       "answer Annuler\n" + import(dir.file("sous/../origine.fdb")),
       {kDuplicate + "Annuler"}},
      {"through localhost",
       "answer Annuler\n" + import("localhost:" + origin),
       {kDuplicate + "Annuler"},
       true},
      {"another origin folder", import(origin, 2), {kStarted}},
      {"after Vider dossier", emptyFolder + import(origin), {kStarted}},
      {"rows again",
       "answer Poursuivre\n" + import(origin),
       {kDuplicate + "Poursuivre", kStarted}},
  };
  // A run without the local server plays the other steps and says so.
  const bool localServer = !testsupport::localServerClient().empty();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Skipping is harmless to the later steps: this import is cancelled at the question, so it
    // adds neither a run nor rows.
    if (step.localServer && !localServer) continue;
    const scenario::Result result =
        scenario::run(step.script, {.localServer = step.localServer});
    // Compares the full filtered list, so an unexpected question or start fails as much as one
    // that does not come.
    EXPECT_EQ(
        scenario::linesStartingWith(result, {"confirm: Importation", kStarted}),
        step.asked)
        << result.output;
  }
  auto db = importtest::open(destination);
  // Three runs of folder 1 and one of folder 2; the folder holds the last
  // two copies of folder 1 only.
  EXPECT_EQ(importtest::value(*db, "select count(*) from T_IMPORT_GEDCOM"),
            "4");
  // The first import brings 5 and the other origin folder 3; emptying removes these 8, then two
  // more imports of 5 make 10.
  EXPECT_EQ(importtest::value(
                *db, "select count(*) from INDIVIDU where KLE_DOSSIER=1"),
            "10");
  // Comes last, so the other steps and both counts are checked before the test is marked as
  // skipped.
  if (!localServer)
    GTEST_SKIP() << "the step through localhost needs the Firebird server of "
                    "a test run in the role of this computer's server "
                    "(IMPORTATION_TEST_LOCAL_SERVER, set by scripts/test.sh)";
}

}  // namespace
