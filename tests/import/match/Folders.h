/*
 * Turns short hand-written lines into the same FolderFacts that a database read would give, so
 * that pairing can be tested without a database. A test lists Who values and couples; folder
 * converts each person through facts, which builds the birth and death through event, and hands
 * everything to FolderFacts.
 */
#pragma once

// Folders written by hand for the pairing's tests: one line per person.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "import/match/FolderFacts.h"

namespace matchtest {

using importing::match::Couple;
using importing::match::FolderFacts;
using importing::match::LifeEvent;
using importing::match::PersonFacts;

// A person as a test writes it (ISO8859_1 texts; 0 or empty: unknown).
struct Who {
  // Defaults let a test stop at the last value it needs; a later one requires the gaps filled, as
  // in {2, "DURAND", "Jean", 1, "1850", "", "", "", 1}, whose final 1 is the father.
  Who(int key, std::string surname, std::string given, int sex = 0,
      std::string born = "", std::string bornAt = "", std::string died = "",
      std::string diedAt = "", int father = 0, int mother = 0,
      std::string bornAs = "BIRT", std::string diedAs = "DEAT")
      : key(key),
        surname(std::move(surname)),
        given(std::move(given)),
        sex(sex),
        born(std::move(born)),
        bornAt(std::move(bornAt)),
        died(std::move(died)),
        diedAt(std::move(diedAt)),
        father(father),
        mother(mother),
        bornAs(std::move(bornAs)),
        diedAs(std::move(diedAs)) {}
  int key;
  std::string surname, given;
  int sex;
  std::string born, bornAt, died, diedAt;
  int father, mother;
  std::string bornAs, diedAs;
};

// A place without a date still makes an event; with neither there is none, whatever the type says.
inline std::optional<LifeEvent> event(const std::string& type,
                                      const std::string& written,
                                      const std::string& place) {
  if (written.empty() && place.empty()) return std::nullopt;
  return LifeEvent{type, written, importing::match::readWrittenDate(written),
                   place};
}

// Zeros become unset optionals, so an unknown sex or parent is not taken for a value.
inline PersonFacts facts(const Who& who) {
  PersonFacts person;
  person.key = who.key;
  person.surname = who.surname;
  person.givenNames = who.given;
  if (who.sex) person.sex = who.sex;
  person.birth = event(who.bornAs, who.born, who.bornAt);
  person.death = event(who.diedAs, who.died, who.diedAt);
  if (who.father) person.father = who.father;
  if (who.mother) person.mother = who.mother;
  return person;
}

// Marriages must be passed as couples; sharing a child in Who does not state one.
inline FolderFacts folder(const std::vector<Who>& people,
                          const std::vector<Couple>& couples = {}) {
  std::vector<PersonFacts> all;
  for (const Who& who : people) all.push_back(facts(who));
  return FolderFacts(std::move(all), couples);
}

}  // namespace matchtest
