// "Arrêter" in the middle of a command, through the scenario player: an
// import keeps exactly what it committed before the stop, its record
// confirms it, and what it committed can go at once; a preview, a
// verification and a take-back stopped leave every row as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "AfterAnImport.h"
#include "ImportSupport.h"
#include "ScenarioRunner.h"
#include "WithdrawalSupport.h"
#include "import/run/ImportRun.h"

namespace {

using importtest::AfterAnImport;
using importtest::everyRow;
using importtest::open;
using importtest::rows;
using Lines = std::vector<std::string>;

// What a stopped command told: how it ended, what it asked and any error.
Lines endingOf(const scenario::Result& result) {
  return scenario::linesStartingWith(
      result, {"click:", "status: Importation interrompue.",
               "status: Importation "
               "retirée.",
               "status: Aperçu", "status: Vérification", "status: Retrait",
               "confirm:", "error:"});
}

// Every row, the tags included: what a command that writes nothing leaves.
Lines everything(const std::string& path) {
  Lines all = everyRow(path);
  auto db = open(path);
  const Lines tags = rows(*db, "select * from T_TAGS order by 1");
  all.insert(all.end(), tags.begin(), tags.end());
  return all;
}

class Stopped : public AfterAnImport {
 protected:
  // A new copy of the destination as it was before the import.
  static std::string destinationBefore() {
    const std::string path = dir_->file("arret.fdb");
    std::filesystem::remove(path);
    std::filesystem::copy_file(dir_->file("avant.fdb"), path);
    return path;
  }
  static std::string origin() { return dir_->file("origine.fdb"); }
  // The records of the runs a test makes, apart from the suite's: the
  // copies of one destination give their runs the same keys.
  scenario::RunOptions ownRecords() const {
    return {.dataHome = records_.path().string()};
  }
  testsupport::TempDir records_{testsupport::Reach::Private};
  static std::string importStoppedAfter(const std::string& destination,
                                        const std::string& status,
                                        const std::string& answers) {
    return answers + importtest::importScript(origin(), 1, destination, 1) +
           "click Arrêter after " + status + "\n";
  }
};

// A message as the player prints it: its line breaks as the four
// characters \r\n.
std::string printed(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;)
    text.replace(at, 2, "\\r\\n");
  return text;
}

const std::string kOffer = std::string("confirm: ") +
                           importing::kStoppedCaption + " | " +
                           printed(importing::kStoppedQuestion) + " -> ";

// The rows of `path` in the tables the import writes before its first
// commit, the times rows were written left out, and those it writes after.
Lines committedTables(const std::string& path) {
  static const std::regex written(
      "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]+");
  auto db = open(path);
  Lines all;
  for (const char* table :
       {"INDIVIDU", "MULTIMEDIA", "ADRESSES_IND", "EVENEMENTS_IND", "T_UNION",
        "EVENEMENTS_FAM", "T_ASSOCIATIONS"})
    for (const std::string& row :
         rows(*db, std::string("select * from ") + table + " order by 1"))
      all.push_back(std::string(table) + " " +
                    std::regex_replace(row, written, "(écrit)"));
  return all;
}
Lines laterTables(const std::string& path) {
  auto db = open(path);
  Lines all = rows(*db, "select * from MEDIA_POINTEURS order by 1");
  for (const std::string& row :
       rows(*db, "select * from NOM_ATTACHEMENT order by 1, 2"))
    all.push_back(row);
  for (const std::string& row : rows(
           *db, "select * from SOURCES_RECORD where TYPE_TABLE='I' order by 1"))
    all.push_back(row);
  return all;
}

// Stopped as the first stage after its first commit begins: the folder
// keeps the rows of that commit, the same as the whole import wrote, and
// nothing after it; no error is shown, the report says who stopped it, and
// the record confirms every row kept. Kept, a verification finds them
// whole; taken back at once, the folder is as before the import.
TEST_F(Stopped, AnImportKeepsExactlyWhatItCommittedAndMayTakeItBack) {
  const std::string kept = destinationBefore();
  const scenario::Result stopped = scenario::run(
      importStoppedAfter(kept, "Importation SOURCES_RECORD", "answer Garder\n"),
      ownRecords());
  EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
  EXPECT_EQ(endingOf(stopped),
            (Lines{"click: Arrêter", "status: Importation interrompue.",
                   kOffer + "Garder"}));
  const Lines report = scenario::linesStartingWith(stopped, {"report:"});
  ASSERT_FALSE(report.empty()) << stopped.output;
  EXPECT_EQ(report.front(),
            std::string("report: ") + importing::kStoppedByUser);
  EXPECT_EQ(report[report.size() - 2], "report: Importation interrompue.");

  EXPECT_EQ(committedTables(kept), committedTables(dir_->file("importee.fdb")));
  EXPECT_EQ(laterTables(kept), laterTables(dir_->file("avant.fdb")));
  {
    auto db = open(kept);
    EXPECT_EQ(rows(*db, "select count(*) from T_IMPORT_GEDCOM"), Lines{"1"});
  }
  const scenario::Result verified =
      scenario::run("origin " + origin() + "\ndestination " + kept +
                        "\nselect-destination 1\nchoose " + line() +
                        "\nmenu &Vérifier une importation\n",
                    ownRecords());
  const Lines verdict = scenario::linesStartingWith(verified, {"report:"});
  ASSERT_FALSE(verdict.empty()) << verified.output;
  EXPECT_EQ(verdict.front().rfind("report: Importation vérifiée : ", 0), 0u)
      << verified.output;

  const std::string takenBack = destinationBefore();
  const scenario::Result withdrawn =
      scenario::run(importStoppedAfter(takenBack, "Importation SOURCES_RECORD",
                                       "answer Retirer\nanswer Retirer\n"),
                    ownRecords());
  EXPECT_EQ(withdrawn.exitCode, 0) << withdrawn.output;
  const Lines ending = endingOf(withdrawn);
  ASSERT_EQ(ending.size(), 6u) << withdrawn.output;
  EXPECT_EQ(ending[2], kOffer + "Retirer");
  EXPECT_EQ(ending[3].rfind(importtest::kAskedPrefix, 0), 0u) << ending[3];
  EXPECT_EQ(ending[5], "status: Importation retirée.");
  EXPECT_EQ(everyRow(takenBack), beforeImport());
}

// Stopped before its first commit: nothing is kept, so nothing is offered.
TEST_F(Stopped, AnImportStoppedBeforeItsFirstCommitKeepsNothing) {
  const std::string path = destinationBefore();
  const scenario::Result stopped = scenario::run(
      importStoppedAfter(path, "Importation INDIVIDU", ""), ownRecords());
  EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
  EXPECT_EQ(endingOf(stopped),
            (Lines{"click: Arrêter", "status: Importation interrompue."}));
  EXPECT_EQ(everyRow(path), beforeImport());
}

// Each stopped at its first step: the status line says so, no report and
// no error follow, and both databases are as they were.
TEST_F(Stopped, APreviewAVerificationAndATakeBackWriteNothing) {
  struct Case {
    const char* name;
    std::string script;
    const char* status;
  };
  const std::string chosen = "\nselect-destination 1\nchoose " + line() + "\n";
  const Case cases[] = {
      {"preview",
       "origin " + origin() + "\nselect-origin 1\ndestination {path}" +
           "\nselect-destination 1\nmenu &Aperçu de l'importation\n",
       "status: Aperçu arrêté."},
      {"verification",
       "origin " + origin() + "\ndestination {path}" + chosen +
           "menu &Vérifier une importation\n",
       "status: Vérification arrêtée."},
      {"take-back",
       "destination {path}" + chosen +
           "answer Retirer\nmenu &Retirer une importation\n",
       "status: Retrait arrêté."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = changedCopy("");
    const Lines destination = everything(path);
    const Lines originRows = everything(origin());
    std::string script = c.script;
    script.replace(script.find("{path}"), 6, path);
    const scenario::Result result = scenario::run(script + "click Arrêter\n");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const Lines ending = endingOf(result);
    ASSERT_FALSE(ending.empty()) << result.output;
    EXPECT_EQ(ending.back(), c.status) << result.output;
    EXPECT_EQ(scenario::linesStartingWith(result, {"report:", "error:"}),
              Lines{})
        << result.output;
    EXPECT_EQ(everything(path), destination);
    EXPECT_EQ(everything(origin()), originRows);
  }
}

}  // namespace
