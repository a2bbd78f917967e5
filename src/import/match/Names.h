#pragma once

// Names compared as genealogists write them. One tree writes "Bowes-Lyon",
// another "Bowes Lyon"; a GEDCOM export turned "von Reibnitz" into
// "von_Reibnitz"; a cousin typed "Jean  Louis" with two blanks, or left out
// the middle name the baptism gave. None of these is a different person.

#include <string>
#include <string_view>
#include <vector>

namespace importing::match {

// A name as it is compared (ISO8859_1 in): lower case, accents dropped,
// blanks, hyphens and underscores all one separator, a single blank between
// words and none around them.
std::string foldedName(std::string_view latin1);

// The words of a folded name.
std::vector<std::string_view> nameWords(std::string_view folded);

// How two lists of given names agree.
enum class GivenNames {
  Different,
  // The same first name, and the shorter list is the longer with names
  // left out ("Marie" / "Marie Louise", "Jean Louis" / "Jean Baptiste
  // Louis"): the same person written shorter, or a sister.
  Shortened,
  Same,
};

// Both folded (foldedName).
GivenNames compareGivenNames(std::string_view foldedA,
                             std::string_view foldedB);

}  // namespace importing::match
