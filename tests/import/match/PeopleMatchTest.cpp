// The pairing of origin people with the destination people they already
// are: the variants one tree writes of another's names and dates are
// paired, namesakes of another generation or family are not, each person
// is paired once, and a pair fixed in one pass is evidence for its relatives
// in the next.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "Folders.h"
#include "import/match/PeopleMatch.h"

namespace {

using importing::match::Confidence;
using importing::match::kSureScore;
using importing::match::kToCheckScore;
using importing::match::matchPeople;
using importing::match::PersonPair;
using matchtest::folder;
using matchtest::Who;

constexpr Confidence kCertain = Confidence::Certain;
constexpr Confidence kSure = Confidence::Sure;
constexpr Confidence kToCheck = Confidence::ToCheck;

// A pair as the tests compare it.
struct Found {
  int origin, destination;
  Confidence confidence;
  bool operator==(const Found&) const = default;
};

void PrintTo(const Found& f, std::ostream* os) {
  *os << f.origin << "->" << f.destination << ' '
      << (f.confidence == kCertain ? "certaine"
          : f.confidence == kSure  ? "sure"
                                   : "a verifier");
}

std::vector<Found> found(const std::vector<PersonPair>& pairs) {
  std::vector<Found> out;
  for (const PersonPair& p : pairs)
    out.push_back({p.origin, p.destination, p.confidence});
  return out;
}

std::vector<Found> pairsOf(
    const std::vector<Who>& origin, const std::vector<Who>& destination,
    const std::vector<matchtest::Couple>& originCouples = {},
    const std::vector<matchtest::Couple>& destinationCouples = {},
    const std::vector<std::pair<int, int>>& certain = {}) {
  return found(matchPeople(folder(origin, originCouples),
                           folder(destination, destinationCouples), certain));
}

// What a new user's two trees wrote of the same ten people: the ones today's
// comparison of whole names and exact years missed are here with those it
// found. A variant of a name with a plain birth year on both sides is sure;
// a shortened given name, a year one off or an approximate date is offered
// to check.
TEST(PeopleMatch, PairsTheVariantsGenealogistsWrite) {
  struct Case {
    Who origin, destination;
    Confidence confidence;
  };
  const Case cases[] = {
      {{1, "DURAND", "Jean", 1, "1850"},
       {101, "durand", "JEAN", 1, "1850"},
       kSure},
      {{2, "Lef\xe8vre", "\xc9lise", 2, "3 MAY 1851"},
       {102, "LEFEVRE", "Elise", 2, "1851"},
       kSure},
      {{3, " Martin ", "  Paul", 1, "1852"},
       {103, "Martin", "Paul", 1, "1852"},
       kSure},
      {{4, "Bowes Lyon", "Elizabeth", 2, "1900"},
       {104, "Bowes-Lyon", "Elizabeth", 2, "4 AUG 1900"},
       kSure},
      {{5, "von Reibnitz", "Marie Christine", 2, "1945"},
       {105, "von_Reibnitz", "Marie Christine", 2, "1945"},
       kSure},
      {{6, "Petit", "Jean  Pierre", 1, "1853"},
       {106, "Petit", "Jean Pierre", 1, "1853"},
       kSure},
      {{7, "Leroy", "Louis", 1, "ABT 1816"},
       {107, "Leroy", "Louis", 1, "12 MAR 1816"},
       kToCheck},
      {{8, "Moreau", "Jean Baptiste Louis", 1, "1820"},
       {108, "Moreau", "Jean Louis", 1, "1820"},
       kToCheck},
      {{9, "Simon", "Anne", 2, "1850"},
       {109, "Simon", "Anne", 2, "1851"},
       kToCheck},
      {{10, "Roux", "Marie", 2, "1830"},
       {110, "Roux", "Marie Louise", 2, "1830"},
       kToCheck},
  };
  std::vector<Who> origin, destination;
  for (const Case& c : cases) {
    origin.push_back(c.origin);
    destination.push_back(c.destination);
  }
  const std::vector<PersonPair> pairs =
      matchPeople(folder(origin), folder(destination), {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin.surname + " " + c.origin.given);
    const auto pair = std::find_if(pairs.begin(), pairs.end(), [&](auto& p) {
      return p.origin == c.origin.key;
    });
    ASSERT_NE(pair, pairs.end());
    EXPECT_EQ(pair->destination, c.destination.key);
    EXPECT_EQ(pair->confidence, c.confidence);
    EXPECT_EQ(pair->checked, c.confidence == kSure);
    EXPECT_EQ(pair->score >= kSureScore, c.confidence == kSure) << pair->score;
    EXPECT_GE(pair->score, kToCheckScore);
  }
  EXPECT_EQ(pairs.size(), std::size(cases));
  // The doubtful first, the least sure of them at the top.
  for (std::size_t i = 1; i < pairs.size(); ++i) {
    const auto rank = [](const PersonPair& p) {
      return std::tuple(p.confidence == kSure, p.score, p.origin);
    };
    EXPECT_LT(rank(pairs[i - 1]), rank(pairs[i])) << i;
  }
  EXPECT_EQ(pairs.front().evidence,
            (std::vector<std::string>{"nom", "prénoms", "naissance"}));
}

// What one side says and the other contradicts rules a pair out; what one
// side does not say is no evidence either way.
TEST(PeopleMatch, ContradictionsRuleOutAndSilenceDoesNot) {
  struct Case {
    const char* what;
    Who origin, destination;
    bool paired;
  };
  const Case cases[] = {
      {"sexes differ",
       {1, "Noel", "Dominique", 1, "1850"},
       {101, "Noel", "Dominique", 2, "1850"},
       false},
      {"births far apart",
       {1, "Noel", "Jean", 1, "1850"},
       {101, "Noel", "Jean", 1, "1860"},
       false},
      {"born after the other died",
       {1, "Noel", "Jean", 1, "1850"},
       {101, "Noel", "Jean", 1, "", "", "1840"},
       false},
      {"deaths far apart",
       {1, "Noel", "Jean", 1, "1850", "", "1900"},
       {101, "Noel", "Jean", 1, "1850", "", "1920"},
       false},
      {"given names differ",
       {1, "Noel", "Jean", 1, "1850"},
       {101, "Noel", "Jeanne", 1, "1850"},
       false},
      {"no sex on one side",
       {1, "Noel", "Jean", 0, "1850"},
       {101, "Noel", "Jean", 1, "1850"},
       true},
      {"no birth on one side, the death agrees",
       {1, "Noel", "Jean", 1, "", "", "1900"},
       {101, "Noel", "Jean", 1, "1850", "", "1900"},
       true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pairsOf({c.origin}, {c.destination}).size(), c.paired ? 1u : 0u)
        << c.what;
}

// A father and his son of the same name, and two cousins of the same name
// and age in two families: told apart by their dates and their fathers, or
// not paired at all.
TEST(PeopleMatch, NamesakesOfAnotherGenerationOrFamilyAreNotPaired) {
  // The father is not in the destination: the son is paired, not him.
  EXPECT_EQ(pairsOf({{1, "DURAND", "Jean", 1, "1820"},
                     {2, "DURAND", "Jean", 1, "1850", "", "", "", 1}},
                    {{101, "DURAND", "Jean", 1, "1850"}}),
            (std::vector<Found>{{2, 101, kSure}}));

  // Names alone, two of a name on each side: nobody can tell which is which.
  EXPECT_EQ(pairsOf({{1, "DURAND", "Jean", 1}, {2, "DURAND", "Jean", 1}},
                    {{101, "DURAND", "Jean", 1}, {102, "DURAND", "Jean", 1}}),
            std::vector<Found>{});

  // The fathers are told apart by their years; then their sons, born the
  // same year, by their fathers.
  const std::vector<Who> origin = {
      {1, "DURAND", "Pierre", 1, "1820"},
      {2, "DURAND", "Paul", 1, "1824"},
      {3, "DURAND", "Jean", 1, "1850", "", "", "", 1},
      {4, "DURAND", "Jean", 1, "1850", "", "", "", 2},
  };
  const std::vector<Who> destination = {
      {101, "DURAND", "Jean", 1, "1850", "", "", "", 104},
      {102, "DURAND", "Jean", 1, "1850", "", "", "", 103},
      {103, "DURAND", "Pierre", 1, "1820"},
      {104, "DURAND", "Paul", 1, "1824"},
  };
  EXPECT_EQ(
      pairsOf(origin, destination),
      (std::vector<Found>{
          {3, 102, kSure}, {4, 101, kSure}, {1, 103, kSure}, {2, 104, kSure}}));

  // Only Paul's family in the destination: Pierre's son is not Paul's.
  EXPECT_EQ(pairsOf(origin, {destination[0], destination[3]}),
            (std::vector<Found>{{2, 104, kSure}, {4, 101, kSure}}));

  // Father and son without their link on either side: a name borne twice
  // on each side and one year make the father's pair only one to check,
  // and the son's names alone are not offered.
  EXPECT_EQ(
      pairsOf({{1, "DURAND", "Jean", 1, "1820"}, {2, "DURAND", "Jean", 1}},
              {{101, "DURAND", "Jean", 1, "1820"}, {102, "DURAND", "Jean", 1}}),
      (std::vector<Found>{{1, 101, kToCheck}}));

  // One of a name on each side, names alone: offered, to check.
  EXPECT_EQ(pairsOf({{1, "DURAND", "Jean", 1}}, {{101, "DURAND", "Jean", 1}}),
            (std::vector<Found>{{1, 101, kToCheck}}));
}

// Each person is paired at most once on each side: the better of two
// candidates takes the pair, and two candidates as good as each other take
// none.
TEST(PeopleMatch, PairsEachPersonOnce) {
  EXPECT_EQ(pairsOf({{1, "Roux", "Anne", 2, "1850", "Lyon"},
                     {2, "Roux", "Anne", 2, "1851"}},
                    {{101, "Roux", "Anne", 2, "1850", "Lyon"}}),
            (std::vector<Found>{{1, 101, kSure}}));
  EXPECT_EQ(pairsOf({{1, "Roux", "Anne", 2, "1850"}},
                    {{101, "Roux", "Anne", 2, "1850"},
                     {102, "Roux", "Anne", 2, "1850"}}),
            std::vector<Found>{});
  // Close rivals: the best is offered, but to check.
  EXPECT_EQ(pairsOf({{1, "Roux", "Anne", 2, "1850", "Lyon"}},
                    {{101, "Roux", "Anne", 2, "1850", "Lyon"},
                     {102, "Roux", "Anne", 2, "1850"}}),
            (std::vector<Found>{{1, 101, kToCheck}}));
}

// Three generations of whom only the eldest has a date: each pass fixes
// the next, through the father or mother the one before it paired.
TEST(PeopleMatch, APairedParentMakesItsChildAPair) {
  const std::vector<Who> origin = {
      {1, "Garnier", "Honor\xe9", 1, "1790"},
      {2, "Garnier", "Jacques", 1, "", "", "", "", 1},
      {3, "Garnier", "Zo\xe9", 2, "", "", "", "", 2},
      {4, "Garnier", "Jacques", 1},  // a namesake, no relatives
  };
  const std::vector<Who> destination = {
      {201, "GARNIER", "Zoe", 2, "", "", "", "", 202},
      {202, "GARNIER", "Jacques", 1, "", "", "", "", 203},
      {203, "GARNIER", "Honore", 1, "1790"},
  };
  const std::vector<PersonPair> pairs =
      matchPeople(folder(origin), folder(destination), {});
  EXPECT_EQ(
      found(pairs),
      (std::vector<Found>{{3, 201, kSure}, {1, 203, kSure}, {2, 202, kSure}}));
  EXPECT_EQ(pairs[0].evidence,
            (std::vector<std::string>{"nom", "prénoms", "père"}));
  // The grandfather's score gained his son, paired after him.
  EXPECT_EQ(pairs[1].evidence, (std::vector<std::string>{
                                   "nom", "prénoms", "naissance", "enfants"}));
  EXPECT_EQ(pairs[2].evidence,
            (std::vector<std::string>{"nom", "prénoms", "père", "enfants"}));
}

// Spouses and mothers are evidence as fathers are.
TEST(PeopleMatch, SpousesAndMothersAreEvidence) {
  const std::vector<PersonPair> pairs =
      matchPeople(folder({{1, "Morel", "Paul", 1, "1850"},
                          {2, "Girard", "Louise", 2},
                          {3, "Morel", "Anne", 2, "", "", "", "", 1, 2}},
                         {{1, 2}}),
                  folder({{11, "Morel", "Paul", 1, "1850"},
                          {12, "Girard", "Louise", 2},
                          {13, "Morel", "Anne", 2, "", "", "", "", 11, 12}},
                         {{11, 12}}),
                  {});
  EXPECT_EQ(found(pairs), (std::vector<Found>{
                              {2, 12, kSure}, {1, 11, kSure}, {3, 13, kSure}}));
  EXPECT_EQ(pairs[0].evidence, (std::vector<std::string>{
                                   "nom", "prénoms", "conjoint", "enfants"}));
  EXPECT_EQ(pairs[2].evidence,
            (std::vector<std::string>{"nom", "prénoms", "père", "mère"}));
}

// A relative paired with somebody else than the other's relative: the
// records agree, the families do not.
TEST(PeopleMatch, ARelativePairedElsewhereBlocksAPair) {
  const std::vector<Who> origin = {
      {1, "Bonnet", "Pierre", 1, "1820"},
      {2, "Bonnet", "Marie", 2, "1850", "", "", "", 1},
      {3, "Lambert", "Paul", 1, "1848"},
  };
  const std::vector<Who> destination = {
      {11, "Bonnet", "Pierre", 1, "1820"},
      {12, "Bonnet", "Pierre", 1, "1822"},
      {13, "Bonnet", "Marie", 2, "1850", "", "", "", 12},
      {14, "Lambert", "Paul", 1, "1848"},
      {15, "Vincent", "Louis", 1},
  };
  // The father is paired (by the user) with the other Pierre.
  EXPECT_EQ(pairsOf(origin, destination, {}, {}, {{1, 11}}),
            (std::vector<Found>{{3, 14, kSure}, {1, 11, kCertain}}));
  // Marie, paired through her father, is married to somebody else in the
  // destination than the man her husband's records point at; both pairs
  // come up in the same pass.
  EXPECT_EQ(pairsOf(origin, destination, {{3, 2}}, {{15, 13}}, {{1, 12}}),
            (std::vector<Found>{{2, 13, kSure}, {1, 12, kCertain}}));
}

// Certain pairs come as they are, whatever their records say, and are
// evidence from the first pass; one naming nobody, or a person already
// paired, is dropped.
TEST(PeopleMatch, KeepsCertainPairsAsEvidence) {
  const std::vector<PersonPair> pairs =
      matchPeople(folder({{1, "Dupont", "Jacques", 1, "1800"},
                          {2, "Dupont", "Louis", 1, "", "", "", "", 1}}),
                  folder({{11, "Dupond", "Jacques", 1, "1801"},
                          {12, "Dupont", "Louis", 1, "", "", "", "", 11},
                          {13, "Dupont", "Jacques", 1}}),
                  {{1, 11}, {1, 13}, {2, 99}, {99, 12}});
  EXPECT_EQ(found(pairs),
            (std::vector<Found>{{2, 12, kSure}, {1, 11, kCertain}}));
  EXPECT_EQ(pairs[1].score, 100);
  EXPECT_TRUE(pairs[1].checked);
  EXPECT_EQ(pairs[1].evidence,
            (std::vector<std::string>{"prénoms", "naissance", "enfants"}));
  EXPECT_EQ(pairs[0].evidence,
            (std::vector<std::string>{"nom", "prénoms", "père"}));
}

}  // namespace
