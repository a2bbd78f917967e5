// The report the user reads at the end of a run, and the preview's planned
// one: what counts as copied once the destination committed or went back,
// the rows left out by reason, the stages that failed in the server's words
// without the positions inside the program's statements, and the duration.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "import/copy/ImportReport.h"

namespace {

using importing::ImportReport;
using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

const std::vector<std::string_view> kTables = {"INDIVIDU", "MULTIMEDIA",
                                               "T_UNION"};

// Copies count once committed; a destination that went back to its last
// commit takes those since with it. Every table of the run has its line,
// in stage order, a table the run did not announce after them.
TEST(ImportReport, CountsWhatTheDestinationKept) {
  ImportReport report(kTables);
  report.copied("INDIVIDU", 2);
  report.copied("INDIVIDU");
  report.committed();
  report.copied("INDIVIDU");
  report.copied("T_UNION", 5);
  report.rolledBack();
  report.copied("T_UNION");
  report.copied("NOM_ATTACHEMENT", 0);
  report.committed();
  report.committed();  // nothing since: nothing counted twice

  EXPECT_EQ(
      report.lines("Importation terminée.", 3s),
      (Lines{"Individus (INDIVIDU) : 3 copiés", "Médias (MULTIMEDIA) : 0 copié",
             "Unions (T_UNION) : 1 copié", "Noms (NOM_ATTACHEMENT) : 0 copié",
             "Importation terminée.", "Durée : 3,0 s"}));
  // The preview's lines count what is noted, committed or not.
  report.copied("MULTIMEDIA", 4);
  EXPECT_EQ(report.plannedLines(),
            (Lines{"Individus (INDIVIDU) : 3 à copier",
                   "Médias (MULTIMEDIA) : 4 à copier",
                   "Unions (T_UNION) : 1 à copier",
                   "Noms (NOM_ATTACHEMENT) : 0 à copier"}));
}

// An import that merges: the rows it found there count beside the copies,
// and go back with them; its fills and the differences it kept are listed
// after the tables. A plan's rows found there are no longer to copy.
TEST(ImportReport, TellsWhatAMergeFoundThere) {
  ImportReport report(kTables);
  report.copied("INDIVIDU", 2);
  report.merged("INDIVIDU", 3);
  report.filled("INDIVIDU 110 CLE_PERE : «501» (vide auparavant)");
  report.differenceKept("INDIVIDU 111 SEXE : origine «2» ; destination «1»");
  report.committed();
  report.merged("T_UNION");
  report.filled("INDIVIDU 112 SEXE : «1» (vide auparavant)");
  report.rolledBack();
  EXPECT_EQ(report.lines("Importation terminée.", 1s),
            (Lines{"Individus (INDIVIDU) : 2 copiés, 3 déjà présents",
                   "Médias (MULTIMEDIA) : 0 copié",
                   "Unions (T_UNION) : 0 copié", "Valeurs complétées : 1",
                   "  INDIVIDU 110 CLE_PERE : «501» (vide auparavant)",
                   "Différences gardées (la destination garde sa valeur) : 1",
                   "  INDIVIDU 111 SEXE : origine «2» ; destination «1»",
                   "Importation terminée.", "Durée : 1,0 s"}));

  ImportReport planned(kTables);
  planned.copied("MULTIMEDIA", 4);
  planned.committed();
  planned.foundPresent("MULTIMEDIA", 1);
  EXPECT_EQ(planned.plannedLines()[1],
            "Médias (MULTIMEDIA) : 3 à copier, 1 déjà présent");
}

// Rows left out add up by reason, in the order the reasons came, below
// their table; those that could not be counted are said, on one line each,
// and a count of nothing is no line. Left-out rows are not taken back with
// the copies.
TEST(ImportReport, TellsTheRowsLeftOutBelowTheirTable) {
  ImportReport report(kTables);
  report.copied("T_UNION", 2);
  report.leftOut("T_UNION", "conjoint hors du dossier d'origine");
  report.leftOut("T_UNION", "union sans conjoint", 2);
  report.leftOut("T_UNION", "conjoint hors du dossier d'origine", 3);
  report.leftOut("INDIVIDU", "jamais", 0);
  report.leftOut("INDIVIDU", "jamais", -1);
  report.rolledBack();
  report.leftOutNotCounted("MULTIMEDIA", "média hors du dossier",
                           "Column unknown\r\nMP_KLE_DOSSIER\n");
  report.leftOutNotCounted("connexion perdue\r\nError reading data\r\n");

  EXPECT_EQ(report.plannedLines(),
            (Lines{"Individus (INDIVIDU) : 0 à copier",
                   "Médias (MULTIMEDIA) : 0 à copier",
                   "  non comptés : média hors du dossier (Column unknown "
                   "MP_KLE_DOSSIER)",
                   "Unions (T_UNION) : 0 à copier",
                   "  4 non copiés : conjoint hors du dossier d'origine",
                   "  2 non copiés : union sans conjoint",
                   "Lignes laissées de côté : non comptées (connexion perdue "
                   "Error reading data)"}));
}

// A failed guarded stage: its message on one line, then the server's text
// without the lines that place the failure in a block, a procedure, a
// trigger or a function; the run's ending loses them too.
TEST(ImportReport, TellsAFailedStageInTheServersWordsWithoutPositions) {
  ImportReport report({"MEDIA_POINTEURS"});
  report.stageFailed(
      "Table MEDIA_POINTEURS absente,\r\nles liens ne sont pas copiés.",
      "Dynamic SQL Error\n-SQL error code = -204\n-At block line: 3, col: "
      "1\n-Table unknown\n-MEDIA_POINTEURS\n-At line 2, column 7\n-At "
      "procedure 'P' line: 1, col: 1\nAt trigger 'T' line: 4\n-At function "
      "'F'\n");
  report.stageFailed("Table NOM_ATTACHEMENT absente ou vide.", "");

  EXPECT_EQ(report.lines("exception 1\r\n-MESSAGE\r\n-At block line: 1, "
                         "col: 5\r\n",
                         std::chrono::milliseconds(420)),
            (Lines{"Liens vers les médias (MEDIA_POINTEURS) : 0 copié",
                   "Échec : Table MEDIA_POINTEURS absente, les liens ne sont "
                   "pas copiés.",
                   "  Dynamic SQL Error\n-SQL error code = -204\n-Table "
                   "unknown\n-MEDIA_POINTEURS",
                   "Échec : Table NOM_ATTACHEMENT absente ou vide.",
                   "exception 1\r\n-MESSAGE", "Durée : 0,4 s"}));
}

TEST(ImportReport, DurationIsShownToTheTenthThenSecondsMinutesAndHours) {
  struct Case {
    std::chrono::steady_clock::duration took;
    const char* text;
  };
  const Case cases[] = {
      {0s, "0,0 s"},          {40ms, "0,0 s"},
      {420ms, "0,4 s"},       {9940ms, "9,9 s"},
      {10s, "10 s"},          {12400ms, "12 s"},
      {12600ms, "13 s"},      {59s, "59 s"},
      {60s, "1 min 00 s"},    {125s, "2 min 05 s"},
      {3599s, "59 min 59 s"}, {3600s, "1 h 00 min"},
      {3725s, "1 h 02 min"},  {25h + 59s, "25 h 00 min"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(importing::durationText(c.took), c.text)
        << std::chrono::duration<double>(c.took).count() << " s";
}

}  // namespace
