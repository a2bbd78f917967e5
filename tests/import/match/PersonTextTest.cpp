// A person told on one line for the review, as a genealogist reads a record:
// words agreeing with the person's sex, dates with the preposition their
// form takes, and nothing said of what the folder does not know.

#include <gtest/gtest.h>

#include <string>

#include "Folders.h"
#include "import/match/PeopleMatch.h"

namespace {

using importing::match::personText;
using matchtest::folder;
using matchtest::Who;

TEST(PersonText, TellsAPersonOnOneLine) {
  const auto facts =
      folder({{1, "DURAND", "Marie", 2, "1850", "Lyon", "3 MAR 1910", "", 2, 3},
              {2, "DURAND", "Pierre", 1},
              {3, "MARTIN", "Anne", 2},
              {4, "LEBLANC", "Paul", 1},
              {5, "  DURAND ", "Jean  Louis", 1, "ABT 1852", "", "MAR 1900",
               "Saint-\xc9tienne", 2, 0, "CHR", "BURI"},
              {6, "Lef\xe8vre", "", 0, "", "N\xeemes", "", "", 0, 3},
              {7, "", ""}},
             {{4, 1}, {5, 3}, {5, 6}});
  EXPECT_EQ(personText(facts, 1),
            "DURAND Marie, femme, née en 1850 à Lyon, décédée le 3 MAR 1910, "
            "fille de DURAND Pierre et MARTIN Anne, épouse de LEBLANC Paul");
  EXPECT_EQ(personText(facts, 5),
            "DURAND Jean Louis, homme, baptisé ABT 1852, inhumé en MAR 1900 à "
            "Saint-Étienne, fils de DURAND Pierre, époux de MARTIN Anne et de "
            "Lefèvre");
  EXPECT_EQ(personText(facts, 6),
            "Lefèvre, né(e) à Nîmes, enfant de MARTIN Anne, conjoint de "
            "DURAND Jean Louis");
  EXPECT_EQ(personText(facts, 7), "(sans nom)");
  EXPECT_EQ(personText(facts, 99), "");
}

}  // namespace
