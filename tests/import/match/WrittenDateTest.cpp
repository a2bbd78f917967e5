// The years of written dates, and how far two dates of one event may be
// apart before they are two events.

#include <gtest/gtest.h>

#include <optional>

#include "import/match/WrittenDate.h"

namespace {

using importing::match::compareDates;
using importing::match::DateAgreement;
using importing::match::readWrittenDate;

// Every row is parsed afresh for each of the two fields checked, so a failure tells whether the
// year or the approximate mark is wrong. A range such as BET 1850 AND 1852 gives its first year,
// 1850, and counts as approximate.
TEST(WrittenDates, YieldTheirYearAndWhetherTheyAreApproximate) {
  struct Case {
    const char* written;
    // Empty when the text holds no year; such a date is expected to be not approximate either.
    std::optional<int> year;
    bool approximate;
  };
  const Case cases[] = {
      {"12 MAR 1850", 1850, false},
      {"MAR 1850", 1850, false},
      {"1850", 1850, false},
      {"ABT 1816", 1816, true},
      {"abt. 1816", 1816, true},
      {"EST 1816", 1816, true},
      {"CAL 1816", 1816, true},
      {"BEF 1900", 1900, true},
      {"AFT 1900", 1900, true},
      {"BET 1850 AND 1852", 1850, true},
      {"INCONNUE", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readWrittenDate(c.written).year, c.year) << c.written;
    EXPECT_EQ(readWrittenDate(c.written).approximate, c.approximate)
        << c.written;
  }
}

// Between two exact dates the gap in years decides: 0 is Strong, 1 Weak, 2 None, 3 or more
// Conflict in these rows. An approximate date reaches only Weak here, even for the same year, but
// bears a wider gap: ABT 1816 still agrees with 1820.
TEST(WrittenDates, AgreeByYearsWithinWhatApproximateDatesAllow) {
  struct Case {
    const char* a;
    const char* b;
    DateAgreement agreement;
  };
  // BEF and AFT look one way only: BEF 1900 accepts 1895 and conflicts with 1905, though both are
  // five years off. A date without a year can neither agree nor conflict, hence None.
  const Case cases[] = {
      {"12 MAR 1850", "1850", DateAgreement::Strong},
      {"1850", "1851", DateAgreement::Weak},
      {"1850", "1852", DateAgreement::None},
      {"1850", "1853", DateAgreement::Conflict},
      {"1820", "1850", DateAgreement::Conflict},
      {"ABT 1816", "12 MAR 1816", DateAgreement::Weak},
      {"ABT 1816", "1820", DateAgreement::Weak},
      {"ABT 1816", "1830", DateAgreement::Conflict},
      {"BET 1850 AND 1852", "1851", DateAgreement::Weak},
      {"BET 1850 AND 1852", "1860", DateAgreement::Conflict},
      {"BEF 1900", "1895", DateAgreement::Weak},
      {"BEF 1900", "1905", DateAgreement::Conflict},
      {"AFT 1900", "1905", DateAgreement::Weak},
      {"AFT 1900", "1890", DateAgreement::Conflict},
      {"INCONNUE", "1850", DateAgreement::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compareDates(readWrittenDate(c.a), readWrittenDate(c.b)),
              c.agreement)
        << c.a << " / " << c.b;
}

}  // namespace
