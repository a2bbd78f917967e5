// The duplicates an import would make, on people held in memory: the year a
// written date holds, names compared without case, accents or surrounding
// blanks (ISO8859_1 as stored), and who is probably there already.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "import/preview/PeopleAlreadyThere.h"

namespace {

using importing::Person;

// Sex and birth year left out are unknown, which differs from a value that disagrees. Names are
// given as ISO8859_1 bytes, so accented letters need escapes such as \xc9.
Person person(int key, const char* surname, const char* firstNames,
              std::optional<int> sex = std::nullopt,
              std::optional<int> birthYear = std::nullopt) {
  // The values fill Person by position, so their order here must follow the order of its fields.
  return {key, surname, firstNames, sex, birthYear};
}

// Digits count as whole runs: in 01/02/1850 the runs of two are passed over, and 12345 is not cut
// down to 1234. The run may touch letters, as in 1850s, and a leading zero counts towards the four
// digits, so 0999 gives 999.
TEST(PeopleAlreadyThere, YearIsTheFirstNumberOfFourDigits) {
  struct Case {
    const char* date;
    std::optional<int> year;
  };
  const Case cases[] = {
      {"12 MAR 1850", 1850},
      {"ABT 1816", 1816},
      {"BET 1850 AND 1852", 1850},
      {"01/02/1850", 1850},
      {"1850", 1850},
      {"1850s", 1850},
      {"@#DJULIAN@ 0999", 999},
      {"12345 1700", 1700},  // a longer number is no year
      {"MAR 850", std::nullopt},
      {"12345", std::nullopt},
      {"", std::nullopt},
      {"INCONNUE", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(importing::yearOf(c.date), c.year) << '"' << c.date << '"';
}

TEST(PeopleAlreadyThere, NamesAreComparedWithoutCaseAccentsOrOuterBlanks) {
  struct Case {
    const char* name;  // ISO8859_1
    const char* comparable;
  };
  // The literal for Straße is split because a hex escape takes in every hex digit that follows:
  // written in one piece, \xdf and the e would be read as one escape. One letter may become two,
  // as ß gives ss and Æ gives ae, so the result can be longer than the name.
  const Case cases[] = {
      {"  Dupont\t", "dupont"},
      {"Jean  Pierre", "jean  pierre"},  // inner blanks stay
      {"\xc9L\xc9ONORE", "eleonore"},    // ÉLÉONORE
      {"\xe9l\xe9onore", "eleonore"},    // éléonore
      {"L\xc6TITIA", "laetitia"},        // LÆTITIA
      {"Stra\xdf"
       "e",
       "strasse"},                               // Straße
      {"\xc7\xe7\xd1\xf1\xff", "ccnny"},         // ÇçÑñÿ
      {"\xd7\xf7\xde\xfe", "\xd7\xf7\xde\xfe"},  // ×÷Þþ: no base letter
      {"O'Neil-Smith", "o'neil-smith"},
      {"  ", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(importing::comparable(c.name), c.comparable)
        << '"' << c.name << '"';
}

struct Match {
  const char* name;
  Person origin;
  std::vector<Person> destination;
  // Keys of the matching destination people in ascending order, whatever their order in
  // destination: 9 then 7 there is expected as 7, 9.
  std::vector<int> alreadyThere;  // empty: not matched
};

// GoogleTest finds this by argument type, so it must stay in the namespace of Match; failures then
// show the case name rather than raw bytes.
void PrintTo(const Match& m, std::ostream* os) { *os << m.name; }

// Shares its name with importing::LikelySame, the result type, which is therefore written in full
// throughout.
class LikelySame : public ::testing::TestWithParam<Match> {};

TEST_P(LikelySame, ByNamesThenSexAndBirthYearWhenBothKnow) {
  const Match& m = GetParam();
  const std::vector<importing::LikelySame> found =
      importing::likelyAlreadyThere({m.origin}, m.destination);
  // A person without a match must be absent from the result, not listed with an empty set of keys.
  if (m.alreadyThere.empty()) {
    EXPECT_TRUE(found.empty());
    return;
  }
  // ASSERT rather than EXPECT, since found[0] below would read past the end of an empty result.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].person.key, m.origin.key);
  EXPECT_EQ(found[0].alreadyThere, m.alreadyThere);
}

// An unknown sex or year rules nobody out, and each is judged apart: in SexUnknownOnEitherSide
// candidate 7 matches on the year and candidate 8, whose year is missing, on names alone. Once
// both sides know a value it must be equal; even 1850 against 1851 is refused.
const Match kMatches[] = {
    {"SameNamesAsCompared",
     person(1, "DUPONT", "Jean", 1, 1850),
     {person(7, " dupont", "JEAN ", 1, 1850)},
     {7}},
    {"SexUnknownOnEitherSide",
     person(1, "Dupont", "Jean", std::nullopt, 1850),
     {person(7, "Dupont", "Jean", 1, 1850),
      person(8, "Dupont", "Jean", 2, std::nullopt)},
     {7, 8}},
    {"OtherSex",
     person(1, "Dupont", "Camille", 1),
     {person(7, "Dupont", "Camille", 2)},
     {}},
    {"BirthYearUnknownOnEitherSide",
     person(1, "Dupont", "Jean", 1, std::nullopt),
     {person(9, "Dupont", "Jean", 1, 1850),
      person(7, "Dupont", "Jean", 1, 1790)},
     {7, 9}},
    {"OtherBirthYear",
     person(1, "Dupont", "Jean", 1, 1850),
     {person(7, "Dupont", "Jean", 1, 1851)},
     {}},
    {"OnlyOneCandidateAgrees",
     person(1, "Dupont", "Jean", 1, 1850),
     {person(7, "Dupont", "Jean", 2, 1850),
      person(8, "Dupont", "Jean", 1, 1849),
      person(9, "Dupont", "Jean", 1, 1850)},
     {9}},
    {"SurnameAlone", person(1, "Dupont", ""), {person(7, "DUPONT", " ")}, {7}},
    {"FirstNamesAlone", person(1, "", "Jean"), {person(7, "", "jean")}, {7}},
    {"OtherFirstNames",
     person(1, "Dupont", "Jean"),
     {person(7, "Dupont", "Jeanne")},
     {}},
    {"NamesSwapped",
     person(1, "Jean", "Dupont"),
     {person(7, "Dupont", "Jean")},
     {}},
    {"NoNameIsNeverMatched",
     person(1, " ", ""),
     {person(7, "", ""), person(8, " ", " ")},
     {}},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(PeopleAlreadyThere, LikelySame,
                         ::testing::ValuesIn(kMatches),
                         [](const auto& info) { return info.param.name; });

// Those found come by name as compared, then by origin key, whatever the
// order of either folder.
TEST(PeopleAlreadyThere, FoundInNameOrderThenByKey) {
  // Keys 30 and 20 share a name and come in descending order, to show that the key settles ties.
  // Person 40 has no counterpart and must drop out.
  const std::vector<Person> origin = {
      person(30, "Martin", "Paul"), person(10, "\xc9tienne", "Luc"),
      person(20, "Martin", "Paul"), person(40, "Personne", "Ici"),
      person(5, "MARTIN", "Anne")};
  const std::vector<Person> destination = {person(3, "martin", "paul"),
                                           person(2, "etienne", "luc"),
                                           person(1, "Martin", "Anne")};
  // Kept in a vector of pairs, so that the comparison below checks the order as well as the
  // contents.
  std::vector<std::pair<int, std::vector<int>>> found;
  for (const importing::LikelySame& same :
       importing::likelyAlreadyThere(origin, destination))
    found.emplace_back(same.person.key, same.alreadyThere);
  // Étienne comes first because it sorts as etienne, before martin; by its raw byte \xc9 it would
  // follow every M. Anne then precedes Paul within Martin, and 20 precedes 30. Both of these match
  // destination 3, so one person there may answer for several in the origin.
  EXPECT_EQ(found, (std::vector<std::pair<int, std::vector<int>>>{
                       {10, {2}}, {5, {1}}, {20, {3}}, {30, {3}}}));
}

}  // namespace
