#pragma once

// What the pairing of people knows of a folder: for every individual its
// names, sex, birth and death, and its relatives within the folder. Read in
// a handful of whole-table selects, so that a folder of 100,000 people takes
// seconds; held in memory, so that the pairing itself needs no database and
// its tests build folders by hand.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "import/match/WrittenDate.h"

namespace database {
class Connection;
}

namespace importing::match {

// A birth or a death: the event itself ("BIRT", "DEAT"), or where a tree
// has none the christening ("CHR") or the burial ("BURI") standing for it.
struct LifeEvent {
  std::string type;
  std::string written;  // EV_IND_DATE_WRITEN as stored (ISO8859_1)
  WrittenDate date;     // read from `written`
  std::string place;    // EV_IND_VILLE as stored
};

struct PersonFacts {
  int key = 0;             // CLE_FICHE
  std::string surname;     // NOM as stored (ISO8859_1)
  std::string givenNames;  // PRENOM as stored
  std::optional<int> sex;  // 1 man, 2 woman; anything else unknown
  std::optional<LifeEvent> birth, death;
  // Keys of people of the same folder: a relative outside it is unknown.
  std::optional<int> father, mother;
  std::vector<int> spouses;   // ascending, each once
  std::vector<int> children;  // ascending: those whose father or mother this is
};

// A couple of T_UNION, either side possibly missing.
struct Couple {
  std::optional<int> husband, wife;
};

class FolderFacts {
 public:
  FolderFacts() = default;
  // The people (their spouses and children left empty) and the couples of
  // a folder. Keeps one person per key, forgets relatives who are not among
  // the people, and derives the spouses and children.
  FolderFacts(std::vector<PersonFacts> people,
              const std::vector<Couple>& couples);

  // Ascending by key.
  const std::vector<PersonFacts>& people() const { return people_; }
  // The position of a key in people(), if it is there.
  std::optional<std::size_t> indexOf(int key) const;
  const PersonFacts* find(int key) const;

 private:
  std::vector<PersonFacts> people_;
};

// The facts of one folder (KLE_DOSSIER) of the connection's database, read
// in its transaction, which stays open.
FolderFacts readFolderFacts(database::Connection& connection, int folder);

}  // namespace importing::match
