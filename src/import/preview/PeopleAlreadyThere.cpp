/*
 * Matches the people of one folder against those of another, by name first and then by sex and
 * birth year. peopleOfFolder loads a folder with two queries run one after the other on the same
 * Query: individuals, then birth events, whose years reach their person through an index of keys.
 * likelyAlreadyThere needs no database: it takes two loaded lists, groups the destination by
 * comparable name and looks up each origin person there. An unknown sex or year rules nobody out,
 * so the result is a list of candidates, not a proof.
 */
#include "import/preview/PeopleAlreadyThere.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>
#include <unordered_map>

namespace importing {
namespace {

// The base letter of an ISO8859_1 letter, its accent dropped; empty for a
// byte that is not one.
std::string_view baseLetter(unsigned char c) {
  // Capitals and small letters sit 32 apart, so both halves agree except in their last entry, and
  // the lookup folds case as well: 0xC9 and 0xE9 both give "e". The four empty entries (0xD7,
  // 0xDE, 0xF7, 0xFE) are bytes that comparable keeps unchanged.
  static const char* const kLetters[64] = {
      "a", "a", "a", "a", "a", "a", "ae", "c",   // C0-C7
      "e", "e", "e", "e", "i", "i", "i",  "i",   // C8-CF
      "d", "n", "o", "o", "o", "o", "o",  "",    // D0-D7
      "o", "u", "u", "u", "u", "y", "",   "ss",  // D8-DF
      "a", "a", "a", "a", "a", "a", "ae", "c",   // E0-E7
      "e", "e", "e", "e", "i", "i", "i",  "i",   // E8-EF
      "d", "n", "o", "o", "o", "o", "o",  "",    // F0-F7
      "o", "u", "u", "u", "u", "y", "",   "y",   // F8-FF
  };
  return c >= 0xC0 ? kLetters[c - 0xC0] : std::string_view();
}

}  // namespace

std::string comparable(std::string_view name) {
  const auto blank = [](unsigned char c) { return c == ' ' || c == '\t'; };
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  std::string out;
  // A starting size, not a limit: 0xDF becomes "ss", so the result can be longer than the name.
  out.reserve(name.size());
  for (const unsigned char c : name) {
    if (c >= 0xC0)
      out += baseLetter(c).empty() ? std::string(1, static_cast<char>(c))
                                   : std::string(baseLetter(c));
    else
      out += static_cast<char>(std::tolower(c));
  }
  return out;
}

std::optional<int> yearOf(std::string_view date) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < date.size();) {
    if (!digit(date[i])) {
      ++i;
      continue;
    }
    // The whole run of digits is measured before it is judged, so "18501" is skipped entirely
    // instead of being read as 1850. In "12 MAR 1850" the run "12" has length 2 and the scan
    // resumes after it.
    std::size_t end = i;
    while (end < date.size() && digit(date[end])) ++end;
    if (end - i == 4) return std::stoi(std::string(date.substr(i, 4)));
    i = end;
  }
  return std::nullopt;
}

std::vector<Person> peopleOfFolder(database::Query& query, int folder) {
  const std::string f = std::to_string(folder);
  std::vector<Person> people;
  // Holds positions, not pointers, because `people` may move its elements as it grows.
  std::unordered_map<int, std::size_t> byKey;
  query.setKeepRows(false);
  query.setText(
      "select CLE_FICHE, NOM, PRENOM, SEXE from INDIVIDU where "
      "KLE_DOSSIER=" +
      f);
  for (query.open(); !query.eof(); query.next()) {
    Person person;
    person.key = query.field(0).asInteger();
    person.surname = query.field(1).asText();
    person.firstNames = query.field(2).asText();
    if (!query.field(3).isNull()) {
      const int sex = query.field(3).asInteger();
      // Any other stored value leaves the sex empty, which later counts as unknown and conflicts
      // with nothing.
      if (sex == 1 || sex == 2) person.sex = sex;
    }
    byKey.emplace(person.key, people.size());
    people.push_back(std::move(person));
  }
  query.close();
  if (people.empty()) return people;
  // The first birth event, by key, whose date holds a year.
  std::unordered_map<int, int> birthEvent;
  query.setText(
      "select e.EV_IND_KLE_FICHE, e.EV_IND_CLEF, e.EV_IND_DATE_WRITEN from "
      "EVENEMENTS_IND e join INDIVIDU i on i.CLE_FICHE=e.EV_IND_KLE_FICHE "
      "where i.KLE_DOSSIER=" +
      f + " and e.EV_IND_TYPE='BIRT' and e.EV_IND_DATE_WRITEN is not null");
  for (query.open(); !query.eof(); query.next()) {
    const auto at = byKey.find(query.field(0).asInteger());
    if (at == byKey.end()) continue;
    const std::optional<int> year = yearOf(query.field(2).asText());
    if (!year) continue;
    const int event = query.field(1).asInteger();
    const auto seen = birthEvent.find(at->first);
    // The query sets no order, so the lowest event key is found by comparison: event 12 (1850)
    // followed by event 7 (1848) leaves 1848, and a later event 9 is passed over. Events without a
    // year were dropped above and cannot take the place of one that has it.
    if (seen != birthEvent.end() && seen->second < event) continue;
    birthEvent[at->first] = event;
    people[at->second].birthYear = year;
  }
  query.close();
  return people;
}

std::vector<LikelySame> likelyAlreadyThere(
    const std::vector<Person>& origin, const std::vector<Person>& destination) {
  using Name = std::pair<std::string, std::string>;
  const auto nameOf = [](const Person& p) {
    return Name{comparable(p.surname), comparable(p.firstNames)};
  };
  // The pointers refer to elements of `destination`, which stays unchanged during the call. People
  // who share a name are all kept under it.
  std::map<Name, std::vector<const Person*>> there;
  for (const Person& person : destination)
    there[nameOf(person)].push_back(&person);
  std::vector<std::pair<Name, LikelySame>> found;
  for (const Person& person : origin) {
    Name name = nameOf(person);
    // One part is enough to be compared: a person with a surname alone matches those with the same
    // surname and no first names.
    if (name.first.empty() && name.second.empty()) continue;
    const auto candidates = there.find(name);
    if (candidates == there.end()) continue;
    LikelySame same{person, {}};
    for (const Person* other : candidates->second) {
      if (person.sex && other->sex && *person.sex != *other->sex) continue;
      if (person.birthYear && other->birthYear &&
          *person.birthYear != *other->birthYear)
        continue;
      same.alreadyThere.push_back(other->key);
    }
    // The name was found, but sex or birth year ruled out everyone who bears it.
    if (same.alreadyThere.empty()) continue;
    std::sort(same.alreadyThere.begin(), same.alreadyThere.end());
    found.emplace_back(std::move(name), std::move(same));
  }
  // Each name was kept beside its result so that sorting need not compute it again. The person's
  // key separates people of the same name, which makes the order independent of the input's.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first, a.second.person.key) <
           std::tie(b.first, b.second.person.key);
  });
  std::vector<LikelySame> out;
  out.reserve(found.size());
  for (auto& entry : found) out.push_back(std::move(entry.second));
  return out;
}

}  // namespace importing
