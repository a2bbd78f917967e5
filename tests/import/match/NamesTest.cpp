// Names compared as genealogists write them: what decides whether two
// records may name one person at all.

#include <gtest/gtest.h>

#include "import/match/Names.h"

namespace {

using importing::match::compareGivenNames;
using importing::match::foldedName;
using importing::match::GivenNames;

// A run of spaces, tabs, hyphens or underscores counts as one separator and vanishes at either
// end, so " Jean -  Baptiste_" gives "jean baptiste" and " - " gives nothing.
TEST(Names, AreFoldedWithoutCaseAccentsOrSeparators) {
  struct Case {
    // Accented letters are written as byte escapes, and the letter after an escape must not be a
    // hexadecimal digit, or it would be read as part of it.
    const char* name;  // ISO8859_1
    const char* folded;
  };
  const Case cases[] = {
      {"  Dupont\t", "dupont"},
      {"Jean  Pierre", "jean pierre"},
      {"Bowes-Lyon", "bowes lyon"},
      {"von_Reibnitz", "von reibnitz"},
      {" Jean -  Baptiste_", "jean baptiste"},
      {"\xc9L\xc9ONORE", "eleonore"},  // ÉLÉONORE
      {"L\xc6TITIA", "laetitia"},      // LÆTITIA
      {"Lef\xe8vre", "lefevre"},       // Lefèvre
      {"\xc7\xe7\xd1\xf1\xff", "ccnny"},
      {"", ""},
      {" - ", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(foldedName(c.name), c.folded) << '"' << c.name << '"';
}

// The inputs are already folded. The shorter list must start with the same first name and keep the
// longer one's order, matching whole names: "jean" is not "jeanne". An empty list does not agree
// with "jean".
TEST(Names, GivenNamesAgreeWhenOneListLeavesNamesOut) {
  struct Case {
    const char* a;
    const char* b;
    GivenNames agreement;
  };
  const Case cases[] = {
      {"jean louis", "jean louis", GivenNames::Same},
      {"marie", "marie louise", GivenNames::Shortened},
      {"marie louise", "marie", GivenNames::Shortened},
      {"jean baptiste louis", "jean louis", GivenNames::Shortened},
      {"jean louis", "jean baptiste louis", GivenNames::Shortened},
      {"jean louis", "jean pierre", GivenNames::Different},
      {"louis", "jean louis", GivenNames::Different},  // not the first name
      {"louis jean", "jean louis", GivenNames::Different},
      {"jean", "jeanne", GivenNames::Different},
      {"", "jean", GivenNames::Different},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compareGivenNames(c.a, c.b), c.agreement)
        << '"' << c.a << "\" / \"" << c.b << '"';
}

}  // namespace
