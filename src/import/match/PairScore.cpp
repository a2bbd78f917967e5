/*
 * Measures how well a person of the origin folder and one of the destination folder agree, as
 * points, evidence bits and a ruledOut flag. A Side first turns its folder into folded names,
 * places and relatives held as positions in people(). compareRecords then weighs what the two
 * records say themselves, while compareRelatives weighs the pairs already entered in matched, so
 * its result changes as pairs are added. Contradictions do not stop the count: a ruled out pair
 * may still carry points, and both must be read together.
 */
#include "import/match/PairScore.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "import/match/Names.h"

namespace importing::match {
namespace {

// What agrees, one bit each, in the order the words are shown.
enum Evidence : unsigned {
  // A bit's position is the index of its word in kEvidenceWords: kDeath, bit 3, gives "décès". A
  // new bit needs its word at the same index.
  kSurname = 1u << 0,
  kGiven = 1u << 1,
  kBirth = 1u << 2,
  kDeath = 1u << 3,
  kPlace = 1u << 4,
  kFather = 1u << 5,
  kMother = 1u << 6,
  kSpouse = 1u << 7,
  kChildren = 1u << 8,
};
constexpr unsigned kNamesOnly = kSurname | kGiven;
const char* const kEvidenceWords[] = {
    "nom",  "prénoms", "naissance", "décès",   "lieu",
    "père", "mère",    "conjoint",  "enfants",
};

// The weights: names make a pair possible, a plain birth year as much as
// the given names, a relative already paired as much again. Names and one
// agreeing date reach the sure threshold; names alone reach only the lower.
constexpr int kSurnamePoints = 30;
constexpr int kSameGivenPoints = 30;
constexpr int kShortenedGivenPoints = 15;
constexpr int kBirthPoints = 20, kBirthWeakPoints = 8;
constexpr int kDeathPoints = 15, kDeathWeakPoints = 6;
constexpr int kPlacePoints = 5;  // each of birth and death
constexpr int kParentPoints = 20;
constexpr int kSpousePoints = 20;
constexpr int kChildPoints = 15, kMoreChildPoints = 5, kChildrenPoints = 25;
// A name that others of each folder bear too tells less: names and one
// agreeing date are then not enough for a sure pair.
constexpr int kCommonNamePoints = -10;

// Holds for lists of positions too: people() ascends by key, so relatives listed by ascending key
// also have ascending positions.
bool contains(const std::vector<int>& ascending, int i) {
  return std::binary_search(ascending.begin(), ascending.end(), i);
}

// Born after the other died: not one person (a father who died before his
// namesake son was born).
bool bornAfterDeath(const std::optional<WrittenDate>& birth,
                    const std::optional<WrittenDate>& death) {
  // The margin of 2 leaves room for close dates: against a latest of 100, an earliest of 102 is
  // accepted and 103 is not.
  return birth && death && birth->earliest > death->latest + 2;
}

}  // namespace

// Every vector here is indexed by the person's position in people(), not by key. matched starts at
// kNone throughout, so relatives count for nothing until pairs are entered.
Side::Side(const FolderFacts& folder) : facts(folder) {
  const std::vector<PersonFacts>& people = facts.people();
  const std::size_t n = people.size();
  surname.resize(n);
  given.resize(n);
  birthPlace.resize(n);
  deathPlace.resize(n);
  father.assign(n, kNone);
  mother.assign(n, kNone);
  spouses.resize(n);
  children.resize(n);
  namesake.assign(n, false);
  matched.assign(n, kNone);
  const auto index = [this](const std::optional<int>& key) {
    if (!key) return kNone;
    const std::optional<std::size_t> at = facts.indexOf(*key);
    return at ? static_cast<int>(*at) : kNone;
  };
  const auto place = [](const std::optional<LifeEvent>& event) {
    if (!event) return std::string();
    const std::string_view text(event->place);
    // Only the part before the first comma is compared, so "Lyon, Rhône" and "Lyon" both give
    // "lyon". Without a comma, find returns npos and substr takes the whole text.
    return foldedName(text.substr(0, text.find(',')));
  };
  std::unordered_map<std::string, int> sameNames;
  for (std::size_t i = 0; i < n; ++i) {
    const PersonFacts& person = people[i];
    surname[i] = foldedName(person.surname);
    given[i] = foldedName(person.givenNames);
    birthPlace[i] = place(person.birth);
    deathPlace[i] = place(person.death);
    father[i] = index(person.father);
    mother[i] = index(person.mother);
    // FolderFacts lists only spouses and children found in its table, so no kNone enters these
    // lists and their entries can index matched untested.
    for (const int key : person.spouses) spouses[i].push_back(index(key));
    for (const int key : person.children) children[i].push_back(index(key));
    // The separator keeps surname "ab" with given name "c" apart from "a" with "bc".
    ++sameNames[surname[i] + '\x1f' + given[i]];
  }
  // Needs a second pass, as the counts are complete only once the whole folder has been read.
  for (std::size_t i = 0; i < n; ++i)
    namesake[i] = sameNames[surname[i] + '\x1f' + given[i]] > 1;
}

std::optional<WrittenDate> dateOf(const std::optional<LifeEvent>& event) {
  if (!event || !event->date.year) return std::nullopt;
  return event->date;
}

// Missing dates, places or sex neither add points nor rule out. Same surname (30), same given
// names (30), a strong birth date (20) and the same birth place (5) make 85, or 75 when both
// people have namesakes.
Comparison compareRecords(const Side& origin, int o, const Side& destination,
                          int d) {
  Comparison c;
  const PersonFacts& a = origin.person(o);
  const PersonFacts& b = destination.person(d);
  // An empty surname rules the pair out, even when both are empty.
  if (!origin.surname[o].empty() &&
      origin.surname[o] == destination.surname[d]) {
    c.points += kSurnamePoints;
    c.evidence |= kSurname;
  } else {
    c.ruledOut = true;
  }
  const std::string& givenA = origin.given[o];
  const std::string& givenB = destination.given[d];
  // With given names missing on both sides nothing is said; missing on one side only,
  // compareGivenNames answers Different and the pair is ruled out.
  if (!givenA.empty() || !givenB.empty()) {
    switch (compareGivenNames(givenA, givenB)) {
      case GivenNames::Same:
        c.points += kSameGivenPoints;
        c.evidence |= kGiven;
        break;
      case GivenNames::Shortened:
        c.points += kShortenedGivenPoints;
        c.evidence |= kGiven;
        break;
      case GivenNames::Different:
        c.ruledOut = true;
        break;
    }
  }
  // A name repeated in one folder alone costs nothing.
  if (origin.namesake[o] && destination.namesake[d])
    c.points += kCommonNamePoints;
  if (a.sex && b.sex && *a.sex != *b.sex) c.ruledOut = true;
  const auto event = [&c](const std::optional<LifeEvent>& x,
                          const std::optional<LifeEvent>& y, int strong,
                          int weak, unsigned bit) {
    const std::optional<WrittenDate> dx = dateOf(x), dy = dateOf(y);
    if (!dx || !dy) return;
    switch (compareDates(*dx, *dy)) {
      case DateAgreement::Conflict:
        c.ruledOut = true;
        break;
      case DateAgreement::None:
        break;
      case DateAgreement::Weak:
        c.points += weak;
        c.evidence |= bit;
        break;
      case DateAgreement::Strong:
        c.points += strong;
        c.evidence |= bit;
        break;
    }
  };
  event(a.birth, b.birth, kBirthPoints, kBirthWeakPoints, kBirth);
  event(a.death, b.death, kDeathPoints, kDeathWeakPoints, kDeath);
  // Tested crosswise, each one's birth against the other's death.
  if (bornAfterDeath(dateOf(a.birth), dateOf(b.death)) ||
      bornAfterDeath(dateOf(b.birth), dateOf(a.death)))
    c.ruledOut = true;
  // Birth place is compared with birth place and death place with death place. Both agreeing give
  // 10 points but a single evidence bit, and differing places are no objection. std::tie holds
  // references, so no string is copied.
  for (const auto& [x, y] :
       {std::tie(origin.birthPlace[o], destination.birthPlace[d]),
        std::tie(origin.deathPlace[o], destination.deathPlace[d])}) {
    if (!x.empty() && x == y) {
      c.points += kPlacePoints;
      c.evidence |= kPlace;
    }
  }
  return c;
}

// Reads the matches of parents, spouses and children, never those of o and d themselves, so a pair
// can be weighed before it is entered.
Comparison compareRelatives(const Side& origin, int o, const Side& destination,
                            int d) {
  Comparison c;
  const auto parent = [&](int po, int pd, int points, unsigned bit) {
    if (po == kNone || pd == kNone) return;
    // Parents paired with each other give points; if either is paired with somebody else, the pair
    // is ruled out; if both are still unpaired, nothing is concluded.
    if (origin.matched[po] == pd) {
      c.points += points;
      c.evidence |= bit;
    } else if (origin.matched[po] != kNone ||
               destination.matched[pd] != kNone) {
      c.ruledOut = true;
    }
  };
  parent(origin.father[o], destination.father[d], kParentPoints, kFather);
  parent(origin.mother[o], destination.mother[d], kParentPoints, kMother);

  // A spouse paired with someone married to others only, on either side.
  bool spouse = false;
  // A paired spouse missing from d's spouses is an objection only when its partner has other
  // spouses recorded. With none recorded, the marriage may simply be absent from that tree.
  for (const int s : origin.spouses[o]) {
    const int other = origin.matched[s];
    if (other == kNone) continue;
    if (contains(destination.spouses[d], other))
      spouse = true;
    else if (!destination.spouses[other].empty())
      c.ruledOut = true;
  }
  // The same objection from the destination's side, for spouses of d whose partner is not among
  // those of o.
  for (const int s : destination.spouses[d]) {
    const int other = destination.matched[s];
    if (other != kNone && !contains(origin.spouses[o], other) &&
        !origin.spouses[other].empty())
      c.ruledOut = true;
  }
  // Counted once, however many spouses agree.
  if (spouse) {
    c.points += kSpousePoints;
    c.evidence |= kSpouse;
  }

  // A child paired with someone whose same parent is somebody else.
  const auto otherParent = [](const Side& side, int child, int self,
                              const Side& otherSide, int otherChild,
                              int otherSelf) {
    // Compares the role that self holds, father or mother, with the same role on the other side.
    // An unrecorded parent there is no contradiction.
    return (side.father[child] == self &&
            otherSide.father[otherChild] != kNone &&
            otherSide.father[otherChild] != otherSelf) ||
           (side.mother[child] == self &&
            otherSide.mother[otherChild] != kNone &&
            otherSide.mother[otherChild] != otherSelf);
  };
  int children = 0;
  for (const int child : origin.children[o]) {
    const int other = origin.matched[child];
    if (other == kNone) continue;
    if (contains(destination.children[d], other))
      ++children;
    else if (otherParent(origin, child, o, destination, other, d))
      c.ruledOut = true;
  }
  // Looks only for contradictions: the agreeing children were counted above and would count twice
  // here.
  for (const int child : destination.children[d]) {
    const int other = destination.matched[child];
    if (other != kNone && !contains(origin.children[o], other) &&
        otherParent(destination, child, d, origin, other, o))
      c.ruledOut = true;
  }
  if (children > 0) {
    // One agreeing child gives 15 points, two give 20, three or more 25.
    c.points += std::min(kChildrenPoints,
                         kChildPoints + (children - 1) * kMoreChildPoints);
    c.evidence |= kChildren;
  }
  return c;
}

std::vector<std::string> evidenceWords(unsigned evidence) {
  std::vector<std::string> words;
  for (std::size_t bit = 0; bit < std::size(kEvidenceWords); ++bit)
    if (evidence & (1u << bit)) words.emplace_back(kEvidenceWords[bit]);
  return words;
}

// Also true when there is no evidence at all.
bool namesOnly(unsigned evidence) { return (evidence & ~kNamesOnly) == 0; }

}  // namespace importing::match
