// The scenario player itself: reading scripts, exit codes, the initial dump,
// and the destination menu rules that hold before any connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScenarioRunner.h"
#include "Script.h"
#include "support/TestSupport.h"

namespace {

using Lines = std::vector<std::string>;
using scenario::Answer;
using scenario::Verb;

// One script covers most of the grammar at once, because the rules differ by verb: where a comment
// starts, which blanks survive and which line ending is accepted. The actions below are checked by
// index, in the order of the script.
TEST(Script, ReadsActionsArgumentsAndAnswers) {
  const auto actions = scenario::parseScript(
      "# a comment\r\n"
      "\n"
      "  origin /tmp/a b/origine.fdb   # trailing comment\n"
      "edit-destination serveur:/data/c.fdb\r\n"
      "select-origin 12\n"
      "click Connecter-destination\n"
      "menu &Vider la base\n"
      "answer Poursuivre\n"
      "answer Annuler\n"
      "answer OK   deux  blancs \n"
      "answer OK\n"
      "answer OK # pas un commentaire\n"
      "answer Cancel\n"
      "answer Retirer\n"
      "choose /tmp/a b.fdb dossier 1 dans dossier 3  \n"
      "dump\n"
      "click Arrêter after Importation  SOURCES_RECORD  # au milieu\n");
  // An assertion rather than an expectation: the checks below index up to 14 and would read past
  // the end of a shorter list.
  ASSERT_EQ(actions.size(), 15u);
  EXPECT_EQ(actions[0].verb, Verb::Origin);
  // The blank inside the path stays, while the blanks before '#' go with the comment.
  EXPECT_EQ(actions[0].argument, "/tmp/a b/origine.fdb");
  EXPECT_EQ(actions[0].line, 3);
  EXPECT_EQ(actions[1].verb, Verb::EditDestination);
  // This line ends in "\r\n"; a '\r' left on would become part of the path.
  EXPECT_EQ(actions[1].argument, "serveur:/data/c.fdb");
  EXPECT_EQ(actions[2].verb, Verb::SelectOrigin);
  EXPECT_EQ(actions[2].argument, "12");
  EXPECT_EQ(actions[3].argument, "Connecter-destination");
  EXPECT_EQ(actions[4].verb, Verb::Menu);
  EXPECT_EQ(actions[4].argument, "&Vider la base");
  EXPECT_EQ(actions[5].answer.kind, Answer::Kind::Button);
  EXPECT_EQ(actions[5].answer.text, "Poursuivre");
  EXPECT_EQ(actions[6].answer.kind, Answer::Kind::Button);
  EXPECT_EQ(actions[6].answer.text, "Annuler");
  EXPECT_EQ(actions[7].answer.kind, Answer::Kind::Ok);
  // Just one blank after "OK" is the separator. Three were written, so two remain in front, and
  // the blank at the end of the line is kept as typed.
  EXPECT_EQ(actions[7].answer.text, "  deux  blancs ");
  EXPECT_EQ(actions[8].answer.kind, Answer::Kind::Ok);
  EXPECT_EQ(actions[8].answer.text, "");
  // A typed text is never searched for comments, so a '#' after a blank belongs to it, unlike in
  // the button answers.
  EXPECT_EQ(actions[9].answer.text, "# pas un commentaire");
  EXPECT_EQ(actions[10].answer.kind, Answer::Kind::Cancel);
  EXPECT_EQ(actions[11].answer.text, "Retirer");
  EXPECT_EQ(actions[12].verb, Verb::Choose);
  EXPECT_EQ(actions[12].answer.kind, Answer::Kind::Choice);
  // Chosen lines lose their outer blanks only; the two blanks that end this line in the script are
  // gone, those within it remain.
  EXPECT_EQ(actions[12].answer.text, "/tmp/a b.fdb dossier 1 dans dossier 3");
  EXPECT_EQ(actions[13].verb, Verb::Dump);
  EXPECT_EQ(actions[14].verb, Verb::Click);
  EXPECT_EQ(actions[14].argument, "Arrêter");
  // The comment is cut first and the blanks before it trimmed, but the double blank inside the
  // prefix has to survive.
  EXPECT_EQ(actions[14].after, "Importation  SOURCES_RECORD");
}

struct MalformedCase {
  const char* name;
  const char* script;
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay beside the
// struct; without it a failing case would be described by its raw bytes.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class MalformedScript : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedScript, ExitsWithTwoAndRunsNothing) {
  const char* script = GetParam().script;
  EXPECT_THROW(scenario::parseScript(script), scenario::ScriptError);
  // A valid click stands before the malformed line. Were actions performed while the script was
  // being read, that click could already have run by the time the error was met; exit code 2 with
  // empty output shows that parsing comes first.
  const scenario::Result result =
      scenario::run(std::string("click Informations\n") + script);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.output, "");
}

// Several cases look complete until blanks and comments are removed: "click   " is left with no
// button, "select-destination # 3" with no number, and "click Arrêter after   " with no prefix
// after the keyword.
INSTANTIATE_TEST_SUITE_P(
    Script, MalformedScript,
    ::testing::Values(
        MalformedCase{"UnknownVerb", "frobnicate\n"},
        MalformedCase{"OriginWithoutPath", "origin\n"},
        MalformedCase{"ClickWithoutButton", "click   \n"},
        MalformedCase{"AnswerWithoutText", "answer\n"},
        MalformedCase{"AnswerOfNoKind", "answer Peut-être\n"},
        MalformedCase{"ChooseWithoutLine", "choose\n"},
        MalformedCase{"DumpWithAnArgument", "dump now\n"},
        MalformedCase{"StopAfterNothing", "click Arrêter after   \n"},
        MalformedCase{"ScreenshotAfterNothing", "screenshot x.png after   \n"},
        MalformedCase{"SelectOnlyAComment", "select-destination # 3\n"}),
    testsupport::CaseName());

TEST(Script, PrintableShowsLineBreaks) {
  // A "\r\n" pair and a lone '\n' turn into visible escapes, while a lone '\r' passes through
  // unchanged, hence the single backslash before the last 'r' in the expected text.
  EXPECT_EQ(scenario::printable("a\r\nb\nc\rd"), "a\\r\\nb\\nc\rd");
}

TEST(Player, InitialDump) {
  const scenario::Result result = scenario::run("dump\n");
  EXPECT_EQ(result.exitCode, 0);
  // The whole output is compared, in order, so adding, renaming or moving a menu entry means
  // updating this list. Empty controls still print their name, a colon and a blank, and that final
  // blank is part of the expected line.
  EXPECT_EQ(result.lines,
            (Lines{"state: FMain: 716x439, resizable",
                   "state: MenuBar: &Fichier | &Origine | &Destination | "
                   "&Aide",
                   "state: Menu &Fichier: &Quitter",
                   "state: Menu &Origine: &Connecter | &Aperçu de "
                   "l'importation | &Importer | Importer en &fusionnant",
                   "state: Menu &Destination: &Connecter | &Nouveau dossier | "
                   "&Modifier désignation | V&ider dossier | &Supprimer "
                   "dossier | Vider la &base | &Optimiser la base | &Retirer "
                   "une importation | &Vérifier une importation | Revoir le "
                   "ra&pport d'une importation",
                   "state: Menu &Aide: &Mode d'emploi | &Informations",
                   "state: LabelBaseSource: Base d'origine",
                   "state: LabelSource: Individus à importer",
                   "state: ComboBoxDossierSource: ", "state: DossierSource: ",
                   "state: GridSource: 0 rows",
                   "state: LabelBaseCible: Base de destination",
                   "state: LabelCible: Individus dans le dossier de "
                   "destination",
                   "state: ComboBoxDossierCible: ", "state: DossierCible: ",
                   "state: GridCible: 0 rows", "state: StatusBar1: ",
                   "state: ButtonArreter: hidden", "state: moResult: hidden"}));
}

// The expected lines are those that carry one of the four prefixes the test filters on, in printed
// order; an empty list demands that none of them appears.
struct ActionCase {
  const char* name;
  const char* script;
  int exitCode;
  Lines shown;
};

void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

class ActionThatCannotBePerformed
    : public ::testing::TestWithParam<ActionCase> {};

// An action that cannot be performed stops the script with exit code 1; a
// dialog without its answer is cancelled and its action finishes first.
TEST_P(ActionThatCannotBePerformed, StopsTheScriptOrFinishesItsDialog) {
  const ActionCase& c = GetParam();
  const scenario::Result result = scenario::run(c.script);
  EXPECT_EQ(result.exitCode, c.exitCode);
  // Other output, such as state or progress lines, is ignored here. Since "error:" is among the
  // prefixes, an unexpected error line fails a case even when its exit code is right.
  EXPECT_EQ(scenario::linesStartingWith(
                result, {"message:", "confirm:", "status:", "error:"}),
            c.shown);
}

// The doubled backslashes stand for the visible "\r\n" that the player prints in place of real
// line breaks, which keeps a dialog on a single output line. The part after "->" is the answer the
// dialog received, here the cancelling one although the script supplied none.
const std::string kResetCancelled =
    "confirm: Vidage de la base de destination | ATTENTION\\r\\nEn "
    "poursuivant vous supprimerez le contenu et\\r\\nréinitialiserez la "
    "base de destination en cours -> Annuler";

// Exit code 1 together with a message means that the command itself ran to its end and only the
// script failed. Cases with a second click after the failing action leave the script something to
// go on with, which it must not do.
INSTANTIATE_TEST_SUITE_P(
    Player, ActionThatCannotBePerformed,
    ::testing::ValuesIn(std::vector<ActionCase>{
        {"UnknownButton", "click Nulle-part\nclick Informations\n", 1, {}},
        {"UnknownMenu", "menu &Inconnu\n", 1, {}},
        {"FolderNotListed", "select-origin 5\n", 1, {}},
        {"DialogWithoutItsAnswer",
         "menu &Vider la base\nclick Informations\n",
         1,
         {kResetCancelled}},
        // An answer of the wrong kind is no answer.
        {"AnswerOfTheWrongKind",
         "answer OK x\nmenu &Vider la base\n",
         1,
         {kResetCancelled}},
        {"Fermer", "click Fermer\n", 0, {}},
        // Nothing runs: the button is hidden, as the user would find it.
        {"StopWhileIdle", "click Arrêter\nclick Informations\n", 1, {}},
        // A command that never offers the stop: its message still shows.
        {"StopOfACommandThatCannotStop",
         "click Importer\nclick Arrêter after Importation\n",
         1,
         {"message: Opération interdite\\r\\nDossier d'origine ou de "
          "destination non défini"}},
        // A screenshot inside a command that never shows its status.
        {"ScreenshotOfAStatusNeverShown",
         "click Importer\nscreenshot x.png after Importation\n",
         1,
         {"message: Opération interdite\\r\\nDossier d'origine ou de "
          "destination non défini"}},
        {"ButtonsByTheirObjectNames",
         "click btnClose\nclick ButtonImporter\n",
         0,
         {"message: Opération interdite\\r\\nDossier d'origine ou de "
          "destination non défini"}}}),
    testsupport::CaseName());

// Before any destination is connected.
TEST(Player, DestinationMenusBeforeConnecting) {
  // Left open after the arrow, so that each case appends the answer it gave.
  const std::string confirmation =
      "confirm: Vidage de la base de destination | ATTENTION\\r\\nEn "
      "poursuivant vous supprimerez le contenu et\\r\\nréinitialiserez la "
      "base de destination en cours -> ";
  struct Case {
    const char* script;
    Lines shown;
  };
  // An answer is written before the menu action that needs it, because the dialog opens while that
  // action is running. The last two cases also fix an order: the confirmation is asked first, and
  // only "Poursuivre" leads on to the message that no destination is defined.
  const Case cases[] = {
      {"menu &Supprimer dossier\n",
       {"message: Opération interdite\\r\\nIl doit rester au moins un "
        "dossier dans la base"}},
      {"answer Annuler\nmenu &Vider la base\n", {confirmation + "Annuler"}},
      {"answer Poursuivre\nmenu &Vider la base\n",
       {confirmation + "Poursuivre",
        "message: Opération interdite\\r\\nBase de destination non "
        "définie"}},
  };
  for (const Case& c : cases) {
    // The cases share the same expectations, so the script is attached to a failure to tell which
    // one it was.
    SCOPED_TRACE(c.script);
    // A new player is started for each case, so no connection or leftover answer carries over to
    // the next.
    const scenario::Result result = scenario::run(c.script);
    // A refusal shown by the program is an ordinary outcome, not a script failure, so the player
    // still ends with 0.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(scenario::linesStartingWith(
                  result, {"message:", "confirm:", "status:", "error:"}),
              c.shown);
  }
}

}  // namespace
