#pragma once

// Which people of an origin folder are already in the destination folder:
// pairs of an origin person and a destination person, for the user to review
// before an import links to the destination's people instead of copying them
// a second time.
//
// A pair is scored 0-100 from what the two records say alike: names (always
// needed), birth and death years and places, and relatives already paired
// (father, mother, spouse, children). A sex, a date or a relative that
// disagrees rules a pair out. Pairing runs in passes: the sure pairs that no
// other candidate comes near are fixed first, and each is evidence for its
// relatives in the next pass, until a pass fixes nothing; what is left above
// the lower threshold is offered to check. Each person is paired at most
// once on each side. A name that each folder gives to more than one person
// tells less: names and one agreeing date no longer make a sure pair, and
// names alone are not offered at all. A father and his son, or two cousins
// named alike, must be told apart by dates or relatives.

#include <string>
#include <utility>
#include <vector>

#include "import/match/FolderFacts.h"

namespace importing::match {

enum class Confidence {
  Certain,  // given by the caller (a pairing the user accepted before)
  Sure,     // "sûre": at least kSureScore and nobody else comes near
  ToCheck,  // "à vérifier": at least kToCheckScore, or sure but contested
};

struct PersonPair {
  int origin = 0;       // CLE_FICHE in the origin folder
  int destination = 0;  // CLE_FICHE in the destination folder
  int score = 0;        // 0-100; 100 for a certain pair
  Confidence confidence = Confidence::ToCheck;
  bool checked = false;  // accepted unless the user unticks it: not ToCheck
  // What agrees, as French words (UTF-8), in this order: "nom", "prénoms",
  // "naissance", "décès", "lieu", "père", "mère", "conjoint", "enfants".
  std::vector<std::string> evidence;
};

constexpr int kSureScore = 80;
constexpr int kToCheckScore = 50;

// The pairs, doubtful first: ToCheck by ascending score, then Sure by
// ascending score, then Certain; ties by origin key. `certain` pairs (origin
// key, destination key) are kept as they are and are evidence from the first
// pass; one whose person is not in its folder, or who is already paired by
// an earlier certain pair, is dropped.
std::vector<PersonPair> matchPeople(
    const FolderFacts& origin, const FolderFacts& destination,
    const std::vector<std::pair<int, int>>& certain);

// A person on one line, in French (UTF-8), for the review: "DURAND Marie,
// femme, née en 1850 à Lyon, décédée le 3 MAR 1910, fille de DURAND Pierre
// et MARTIN Anne, épouse de LEBLANC Paul". What is unknown is left out; an
// unknown key gives an empty text.
std::string personText(const FolderFacts& facts, int key);

}  // namespace importing::match
