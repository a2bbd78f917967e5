/*
 * Reads the people, life events and couples of one folder and builds a table sorted by key, in
 * which a binary search finds a relative. readFolderFacts collects people in the order the select
 * gives them, attaches to each its best birth and death by position, then hands them with the
 * couples to the FolderFacts constructor. The constructor's steps depend on each other: lookups
 * need the sorted table without repeated keys, and the children lists need parent keys already
 * checked against it.
 */
#include "import/match/FolderFacts.h"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "database/Query.h"

namespace importing::match {
namespace {

// A couple written twice, or one person given as both father and mother of a child, would
// otherwise put the same key in a list twice.
void addUnique(std::vector<int>& keys, int key) {
  if (std::find(keys.begin(), keys.end(), key) == keys.end())
    keys.push_back(key);
}

// Which of two events of a person stands for its birth (or death): one
// whose date holds a year first, then the event itself before the
// christening (or burial), then the first written (lowest key).
using EventRank = std::tuple<bool, bool, int>;  // smaller is better

// False sorts before true, hence the negated hasYear: a christening with a year, {false, true,
// 40}, beats a birth without one, {true, false, 12}.
EventRank rankOf(bool hasYear, bool standIn, int eventKey) {
  return {!hasYear, standIn, eventKey};
}

struct ChosenEvent {
  EventRank rank;
  LifeEvent event;
};

void offer(std::optional<ChosenEvent>& chosen, LifeEvent event, bool standIn,
           int eventKey) {
  const EventRank rank = rankOf(event.date.year.has_value(), standIn, eventKey);
  // Only a strictly better rank replaces the choice, so on a tie the event offered first stays.
  if (chosen && !(rank < chosen->rank)) return;
  chosen = ChosenEvent{rank, std::move(event)};
}

}  // namespace

FolderFacts::FolderFacts(std::vector<PersonFacts> people,
                         const std::vector<Couple>& couples)
    : people_(std::move(people)) {
  // A stable sort leaves people of equal key in the order given, so the erase below keeps the
  // first of them.
  std::stable_sort(
      people_.begin(), people_.end(),
      [](const PersonFacts& a, const PersonFacts& b) { return a.key < b.key; });
  people_.erase(std::unique(people_.begin(), people_.end(),
                            [](const PersonFacts& a, const PersonFacts& b) {
                              return a.key == b.key;
                            }),
                people_.end());
  // Uses indexOf, so it may run only once people_ is sorted and its repeated keys are gone.
  const auto known = [this](std::optional<int>& relative, int self) {
    if (relative && (*relative == self || !indexOf(*relative)))
      relative.reset();
  };
  for (PersonFacts& person : people_) {
    person.spouses.clear();
    person.children.clear();
    known(person.father, person.key);
    known(person.mother, person.key);
    // A code such as 0 becomes unknown, so that it cannot contradict the sex of the other person
    // in a comparison.
    if (person.sex && *person.sex != 1 && *person.sex != 2) person.sex.reset();
  }
  // indexOf is dereferenced untested because the loop above has reset each parent that is not in
  // people_.
  for (const PersonFacts& person : people_)
    for (const std::optional<int>& parent : {person.father, person.mother})
      if (parent) addUnique(people_[*indexOf(*parent)].children, person.key);
  for (const Couple& couple : couples) {
    if (!couple.husband || !couple.wife || *couple.husband == *couple.wife)
      continue;
    const std::optional<std::size_t> husband = indexOf(*couple.husband);
    const std::optional<std::size_t> wife = indexOf(*couple.wife);
    if (!husband || !wife) continue;
    addUnique(people_[*husband].spouses, *couple.wife);
    addUnique(people_[*wife].spouses, *couple.husband);
  }
  // The comparison of relatives searches these lists by bisection, which needs them ascending.
  for (PersonFacts& person : people_) {
    std::sort(person.spouses.begin(), person.spouses.end());
    std::sort(person.children.begin(), person.children.end());
  }
}

std::optional<std::size_t> FolderFacts::indexOf(int key) const {
  const auto at = std::lower_bound(
      people_.begin(), people_.end(), key,
      [](const PersonFacts& person, int k) { return person.key < k; });
  if (at == people_.end() || at->key != key) return std::nullopt;
  return static_cast<std::size_t>(at - people_.begin());
}

// The pointer leads into people_ and lasts no longer than that table.
const PersonFacts* FolderFacts::find(int key) const {
  const std::optional<std::size_t> index = indexOf(key);
  return index ? &people_[*index] : nullptr;
}

FolderFacts readFolderFacts(database::Connection& connection, int folder) {
  const std::string f = std::to_string(folder);
  database::Query query(connection);
  query.setKeepRows(false);
  const auto optionalInteger = [&query](int column) -> std::optional<int> {
    const database::Field field = query.field(column);
    if (field.isNull()) return std::nullopt;
    return field.asInteger();
  };

  std::vector<PersonFacts> people;
  std::unordered_map<int, std::size_t> byKey;
  query.setText(
      "select CLE_FICHE, NOM, PRENOM, SEXE, CLE_PERE, CLE_MERE from INDIVIDU "
      "where KLE_DOSSIER=" +
      f);
  for (query.open(); !query.eof(); query.next()) {
    PersonFacts person;
    person.key = query.field(0).asInteger();
    person.surname = query.field(1).asText();
    person.givenNames = query.field(2).asText();
    person.sex = optionalInteger(3);
    person.father = optionalInteger(4);
    person.mother = optionalInteger(5);
    // For a repeated key emplace keeps the first position, so events go to the same person the
    // constructor will keep.
    byKey.emplace(person.key, people.size());
    people.push_back(std::move(person));
  }
  query.close();

  // The folder's people are those of INDIVIDU.KLE_DOSSIER, whatever folder
  // their events say: the import copies events by their individual.
  std::vector<std::optional<ChosenEvent>> births(people.size());
  // births and deaths run parallel to people, position by position.
  std::vector<std::optional<ChosenEvent>> deaths(people.size());
  query.setText(
      "select e.EV_IND_KLE_FICHE, e.EV_IND_CLEF, e.EV_IND_TYPE, "
      "e.EV_IND_DATE_WRITEN, e.EV_IND_VILLE from EVENEMENTS_IND e join "
      "INDIVIDU i on i.CLE_FICHE=e.EV_IND_KLE_FICHE where i.KLE_DOSSIER=" +
      f + " and e.EV_IND_TYPE in ('BIRT','CHR','DEAT','BURI')");
  for (query.open(); !query.eof(); query.next()) {
    const auto at = byKey.find(query.field(0).asInteger());
    if (at == byKey.end()) continue;
    LifeEvent event;
    event.type = query.field(2).asText();
    event.written = query.field(3).asText();
    event.date = readWrittenDate(event.written);
    event.place = query.field(4).asText();
    const bool birth = event.type == "BIRT" || event.type == "CHR";
    const bool standIn = event.type == "CHR" || event.type == "BURI";
    // Both flags were worked out beforehand, since the event is moved here and the arguments are
    // evaluated in no fixed order.
    offer(birth ? births[at->second] : deaths[at->second], std::move(event),
          standIn, query.field(1).asInteger());
  }
  query.close();
  // This must come before the constructor sorts people, which would break the match of positions.
  for (std::size_t i = 0; i < people.size(); ++i) {
    if (births[i]) people[i].birth = std::move(births[i]->event);
    if (deaths[i]) people[i].death = std::move(deaths[i]->event);
  }

  std::vector<Couple> couples;
  query.setText(
      "select UNION_MARI, UNION_FEMME from T_UNION where KLE_DOSSIER=" + f);
  // Couples with a missing side are passed on as they are; the constructor skips them.
  for (query.open(); !query.eof(); query.next())
    couples.push_back({optionalInteger(0), optionalInteger(1)});
  query.close();
  return FolderFacts(std::move(people), couples);
}

}  // namespace importing::match
