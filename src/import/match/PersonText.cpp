// A person told on one line for the review of the pairs, in the words a
// genealogist reads a record in: "DURAND Marie, femme, née en 1850 à Lyon,
// décédée le 3 MAR 1910, fille de DURAND Pierre et MARTIN Anne, épouse de
// LEBLANC Paul".

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

#include "database/Text.h"
#include "import/match/PeopleMatch.h"

namespace importing::match {
namespace {

// Stored text (ISO8859_1) without surrounding or repeated blanks, in UTF-8.
std::string tidy(std::string_view latin1) {
  std::string out;
  bool blank = false;
  for (const char c : latin1) {
    if (c == ' ' || c == '\t') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return database::fromLatin1(out);
}

std::string nameOf(const PersonFacts& person) {
  std::string name = tidy(person.surname);
  const std::string given = tidy(person.givenNames);
  if (!name.empty() && !given.empty()) name += ' ';
  name += given;
  return name.empty() ? "(sans nom)" : name;
}

// The word for a man, for a woman, and for one whose sex is unknown.
const char* bySex(const PersonFacts& person, const char* man, const char* woman,
                  const char* unknown) {
  if (!person.sex) return unknown;
  return *person.sex == 1 ? man : woman;
}

// "le 3 MAR 1910" for a day, "en 1850" or "en MAR 1850" for a year or a
// month, and an approximate date as it is written ("ABT 1816").
std::string datePhrase(std::string_view written) {
  const std::string date = tidy(written);
  if (date.empty()) return {};
  const std::string_view first =
      std::string_view(date).substr(0, date.find(' '));
  const bool number = std::all_of(first.begin(), first.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR",
                                        "MAY", "JUN", "JUL", "AUG",
                                        "SEP", "OCT", "NOV", "DEC"};
  std::string upper;
  for (const char c : first)
    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool month = std::find(std::begin(kMonths), std::end(kMonths), upper) !=
                     std::end(kMonths);
  if (number && first.size() <= 2) return "le " + date;
  if ((number && first.size() == 4) || month) return "en " + date;
  return date;
}

std::string eventPhrase(const PersonFacts& person,
                        const std::optional<LifeEvent>& event, bool birth) {
  if (!event) return {};
  const std::string date = datePhrase(event->written);
  const std::string place = tidy(event->place);
  if (date.empty() && place.empty()) return {};
  const bool standIn = event->type == "CHR" || event->type == "BURI";
  std::string phrase =
      birth ? (standIn ? bySex(person, "baptisé", "baptisée", "baptisé(e)")
                       : bySex(person, "né", "née", "né(e)"))
            : (standIn ? bySex(person, "inhumé", "inhumée", "inhumé(e)")
                       : bySex(person, "décédé", "décédée", "décédé(e)"));
  if (!date.empty()) phrase += ' ' + date;
  if (!place.empty()) phrase += " à " + place;
  return phrase;
}

}  // namespace

std::string personText(const FolderFacts& facts, int key) {
  const PersonFacts* person = facts.find(key);
  if (!person) return {};
  std::string text = nameOf(*person);
  const auto add = [&text](const std::string& part) {
    if (!part.empty()) text += ", " + part;
  };
  add(bySex(*person, "homme", "femme", ""));
  add(eventPhrase(*person, person->birth, true));
  add(eventPhrase(*person, person->death, false));

  std::string parents;
  for (const std::optional<int>& parent : {person->father, person->mother}) {
    const PersonFacts* found = parent ? facts.find(*parent) : nullptr;
    if (!found) continue;
    parents += parents.empty() ? "" : " et ";
    parents += nameOf(*found);
  }
  if (!parents.empty())
    add(bySex(*person, "fils de ", "fille de ", "enfant de ") + parents);

  std::string spouses;
  for (const int spouse : person->spouses) {
    const PersonFacts* found = facts.find(spouse);
    if (!found) continue;
    spouses += spouses.empty() ? "" : " et de ";
    spouses += nameOf(*found);
  }
  if (!spouses.empty())
    add(bySex(*person, "époux de ", "épouse de ", "conjoint de ") + spouses);
  return text;
}

}  // namespace importing::match
