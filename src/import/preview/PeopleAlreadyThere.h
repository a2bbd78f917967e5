#pragma once

// The people of an origin folder who are probably in the destination folder
// already: the duplicates an import would make there.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/Query.h"

namespace importing {

// One individual as the comparison sees it.
struct Person {
  int key = 0;                   // CLE_FICHE
  std::string surname;           // NOM as stored (ISO8859_1)
  std::string firstNames;        // PRENOM as stored
  std::optional<int> sex;        // 1 or 2 when known
  std::optional<int> birthYear;  // from a birth event's written date
};

// The individuals of a folder, each with the year of its first birth event
// (by key) whose written date holds one.
std::vector<Person> peopleOfFolder(database::Query& query, int folder);

// The year a written date holds: its first number of exactly four digits
// ("12 MAR 1850", "ABT 1816", "BET 1850 AND 1852" give 1850, 1816, 1850).
std::optional<int> yearOf(std::string_view writtenDate);

// A name as it is compared: without surrounding blanks, letter case or
// accents (ISO8859_1 in, plain lower-case letters out).
std::string comparable(std::string_view name);

// An origin person and the destination people who are probably the same:
// same surname and first names as compared, same sex when both are known,
// same birth year when both have one.
struct LikelySame {
  Person person;
  std::vector<int> alreadyThere;  // destination keys, in key order
};

// Those of `origin` who are probably among `destination`, by surname, first
// names and key. People without a name are never matched.
std::vector<LikelySame> likelyAlreadyThere(
    const std::vector<Person>& origin, const std::vector<Person>& destination);

}  // namespace importing
