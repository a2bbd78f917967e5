#pragma once

// The dates of events as the genealogy application keeps them: written
// GEDCOM-like ("12 MAR 1850", "MAR 1850", "1850", "ABT 1816",
// "BET 1850 AND 1852", "BEF 1900"), and compared by their years, the one
// part every tree writes the same way.

#include <optional>
#include <string_view>

namespace importing::match {

struct WrittenDate {
  std::optional<int> year;   // the first number of exactly four digits
  bool approximate = false;  // ABT, EST, CAL, BEF, AFT or BET
  // The years the date allows, when it has a year: the year itself for a
  // plain date, some years around it for an approximate one.
  int earliest = 0;
  int latest = 0;
};

WrittenDate readWrittenDate(std::string_view written);

// How far two dates of the same event agree.
enum class DateAgreement {
  Conflict,  // years too far apart to be one event
  None,      // no year on one side, or close but neither equal nor next
  Weak,      // one year apart, or within what an approximate date allows
  Strong,    // the same year, both plain
};

DateAgreement compareDates(const WrittenDate& a, const WrittenDate& b);

}  // namespace importing::match
