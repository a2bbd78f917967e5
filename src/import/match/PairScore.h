#pragma once

// How alike an origin person and a destination person are: the points and
// the evidence of what their own records say, and of what their relatives
// already paired say. The pairing (PeopleMatch.cpp) adds them up pass after
// pass.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "import/match/FolderFacts.h"

namespace importing::match {

constexpr int kNone = -1;

// One folder as the pairing reads it: positions in FolderFacts::people()
// instead of keys (both ascending), names and places folded, and who is
// paired with whom so far.
struct Side {
  explicit Side(const FolderFacts& folder);

  const PersonFacts& person(int i) const { return facts.people()[i]; }
  std::size_t size() const { return facts.people().size(); }
  bool open(int i) const { return matched[i] == kNone; }

  const FolderFacts& facts;
  std::vector<std::string> surname, given, birthPlace, deathPlace;
  std::vector<int> father, mother;
  std::vector<std::vector<int>> spouses, children;  // ascending
  std::vector<bool> namesake;  // another of the folder has the same names
  std::vector<int> matched;    // position on the other side, or kNone
};

// Points for or against one pair, and the evidence bits of what agrees.
struct Comparison {
  int points = 0;
  unsigned evidence = 0;
  bool ruledOut = false;
};

// What the two records say alike by themselves: names, sex, dates, places.
// Ruled out by a name, a sex or a date that disagrees.
Comparison compareRecords(const Side& origin, int o, const Side& destination,
                          int d);

// What the relatives already paired (Side::matched) say of two people: the
// same father, mother, spouse or children; ruled out when one of them is
// paired with somebody else.
Comparison compareRelatives(const Side& origin, int o, const Side& destination,
                            int d);

// The French words of the evidence bits, in their order.
std::vector<std::string> evidenceWords(unsigned evidence);

// Whether nothing but the names agrees.
bool namesOnly(unsigned evidence);

// The date of a birth or death that holds a year.
std::optional<WrittenDate> dateOf(const std::optional<LifeEvent>& event);

}  // namespace importing::match
