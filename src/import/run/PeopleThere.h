#pragma once

// Before an import that merges: which people of the origin folder the
// destination folder holds already, and the user's review of those pairs.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/Workspace.h"
#include "import/match/PeopleMatch.h"
#include "import/merge/MergePlanner.h"

namespace importing {

struct PeopleThere {
  match::FolderFacts origin, destination;
  std::vector<match::PersonPair> pairs;  // doubtful first

  // The pairs the matching is sure of (certain ones included).
  std::size_t sure() const;
};

// Reads both folders and pairs their people: certain where the record of an
// earlier run of the same origin folder, which the database confirms, names
// the destination person copied from (or linked to) the origin person;
// probable by what the two say alike. Nothing is written.
PeopleThere findPeopleThere(Workspace& ws);

// The same where the search is only an offer: a database that cannot be
// read that far (a damaged page) gives no pairs, and the command goes on to
// meet the trouble where it always does. A lost connection still ends it.
PeopleThere peopleThereIfReadable(Workspace& ws);

// Reads the origin on a thread of its own while the window's thread, kept
// alive, reads the destination: what a merge compares, read together.
BothSides readingBothSides(Workspace& ws);

// The review window: the pairs the user leaves checked, as (origin key,
// destination key); nothing when the user says "Annuler".
std::optional<std::vector<std::pair<int, int>>> reviewPeople(
    Workspace& ws, const PeopleThere& there);

// The review's texts.
inline constexpr const char* kReviewCaption =
    "Fusion des personnes déjà présentes";
inline constexpr const char* kReviewIntro =
    "Chaque personne cochée est reliée à celle du dossier de destination au "
    "lieu d'être copiée ; ce qui lui manque y est ajouté, rien n'y est "
    "remplacé. Les autres sont copiées.";

}  // namespace importing
