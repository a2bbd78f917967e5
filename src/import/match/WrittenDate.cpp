#include "import/match/WrittenDate.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace importing::match {
namespace {

// How many years on each side of its year an approximate date stands for:
// "ABT 1816" is often a year taken from an age at death, off by a few.
constexpr int kAboutYears = 5;
// How many years before ("BEF") or after ("AFT") a date reaches.
constexpr int kBeforeAfterYears = 10;

// The numbers of exactly four digits, in order.
std::vector<int> yearsIn(std::string_view text) {
  std::vector<int> years;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < text.size();) {
    if (!digit(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && digit(text[end])) ++end;
    if (end - i == 4)
      years.push_back(std::stoi(std::string(text.substr(i, 4))));
    i = end;
  }
  return years;
}

// The first word, upper case, without a trailing dot ("abt." is "ABT").
std::string firstWord(std::string_view text) {
  std::string word;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  for (; i < text.size() && text[i] != ' '; ++i)
    word +=
        static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  while (!word.empty() && word.back() == '.') word.pop_back();
  return word;
}

}  // namespace

WrittenDate readWrittenDate(std::string_view written) {
  WrittenDate date;
  const std::vector<int> years = yearsIn(written);
  const std::string qualifier = firstWord(written);
  const bool about = qualifier == "ABT" || qualifier == "EST" ||
                     qualifier == "CAL" || qualifier == "VERS";
  const bool before = qualifier == "BEF" || qualifier == "AVANT";
  const bool after = qualifier == "AFT" || qualifier == "APRES";
  const bool between = qualifier == "BET" || qualifier == "ENTRE";
  date.approximate = about || before || after || between;
  if (years.empty()) return date;
  const int year = years.front();
  date.year = year;
  date.earliest = date.latest = year;
  if (about) {
    date.earliest = year - kAboutYears;
    date.latest = year + kAboutYears;
  } else if (before) {
    date.earliest = year - kBeforeAfterYears;
  } else if (after) {
    date.latest = year + kBeforeAfterYears;
  } else if (between) {
    date.latest =
        years.size() > 1 ? std::max(year, years[1]) : year + kBeforeAfterYears;
  }
  return date;
}

DateAgreement compareDates(const WrittenDate& a, const WrittenDate& b) {
  if (!a.year || !b.year) return DateAgreement::None;
  const int gap = std::max({0, a.earliest - b.latest, b.earliest - a.latest});
  // Two years apart is a slip of the pen or a baptism recorded as a birth
  // as often as it is another person: it tells nothing either way.
  if (gap > 2) return DateAgreement::Conflict;
  if (gap == 2) return DateAgreement::None;
  if (a.approximate || b.approximate) return DateAgreement::Weak;
  return gap == 0 ? DateAgreement::Strong : DateAgreement::Weak;
}

}  // namespace importing::match
