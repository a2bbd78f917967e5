#pragma once

// A run's record read against the database as it now is. The record
// proposes rows; the database confirms each: a recorded key must hold a row
// still in the run's folder, with the values the run set, referring where
// the run made it refer (or, where the run wrote no key, to a row of the
// run, or nowhere). A recorded key that holds a row of another shape means
// the record is not this database's (a copy's, or of a run replaced since):
// it is never used there. Rows others wrote since are never removed; where
// they hang on the run's rows, or the run's rows were re-attached to others',
// the take-back is refused.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "database/Connection.h"
#include "import/record/RunMarkers.h"
#include "import/record/RunRecord.h"
#include "import/stages/Tables.h"
#include "import/takeback/RunRows.h"

namespace importing {

// What stands in the way of taking a run back exactly.
struct Obstacles {
  // Rows the run did not write that refer to rows it wrote and that are
  // still there: added since on its rows, or older rows moved onto them.
  std::int64_t dependent = 0;
  std::vector<std::string> firstDependent;  // "TABLE COLUMN=KEY"
  std::set<RowKind> dependedOn;
  // Rows the run wrote that now refer, through a column it translated or
  // set, to rows it did not write: re-attached since to others' rows.
  std::int64_t moved = 0;
  std::vector<std::string> firstMoved;
  std::set<RowKind> movedOnto;

  bool any() const { return dependent > 0 || moved > 0; }
  void add(const Obstacles& other, std::size_t shown);
};

class RecordedRun {
 public:
  // The run of `marker` in the destination folder `folder`, as `record`
  // names its rows.
  RecordedRun(database::Connection& destination, int folder,
              const RunMarker& marker, RunRecord record);
  ~RecordedRun();
  RecordedRun(RecordedRun&&) noexcept;
  RecordedRun& operator=(RecordedRun&&) = delete;

  // Reads the database as it now is: each recorded row confirmed or not,
  // what stands in the way, the first `shown` rows of each kind named.
  void survey(std::size_t shown);
  // No recorded row holds a row of another shape, and every row carrying
  // the run's marker is recorded.
  bool isThisDatabases() const;
  // What the record tells of its run, by its file and the run's marker.
  Coverage coverage() const;
  const RunRecord& record() const;
  // The recorded rows still there, per table in stage order.
  const std::vector<TableRows>& rows() const;
  const Obstacles& obstacles() const;
  // The nulls the run filled in rows it did not write (an import that
  // merges): those that still hold what it wrote, which a removal empties
  // again, and those changed since, which it leaves as they are.
  std::int64_t fillsToUndo() const;
  std::int64_t fillsChangedSince() const;

  // Removes the recorded rows (those already gone are simply gone),
  // children first, the mapping rows an interruption left, and the marker,
  // which goes first so that a run still writing (holding its marker) stops
  // the removal; puts back the nulls the run filled where they still hold
  // what it wrote. Only after a survey that found the record this database's
  // and nothing in the way. Commits nothing.
  void remove();

  // The steps of a survey and a removal, one per table each, counted in
  // `steps` from now on (on whichever thread does them) for a progress bar.
  std::int64_t stepCount() const;
  void countSteps(std::atomic<std::int64_t>& steps);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether everything a record names is what this program writes: the shapes
// of its copies, the columns it fills. Nothing else (a record edited, or
// made by another program) ever reaches a statement.
bool knownToThisProgram(const RunRecord& record);

// The record of the run `marker` among `folder`'s that the database
// confirms (the newest when several do), surveyed; nothing when none does.
std::optional<RecordedRun> confirmedRecord(database::Connection& destination,
                                           int destinationFolder,
                                           const RunMarker& marker,
                                           const RecordFolder& folder,
                                           std::size_t shown);

// The people the newest record of the run names, as (origin key,
// destination key): those it copied that the database confirms (still in
// the folder, carrying the run's marker), and those it linked to. Only the
// people are confirmed, which is all a pairing needs: far quicker than a
// take-back's survey of every row.
std::vector<std::pair<int, int>> recordedPeople(
    database::Connection& destination, int destinationFolder,
    const RunMarker& marker, const RecordFolder& folder);

// What an incomplete record names, as a sentence's end: "il ne nomme que N
// éléments : Individus (INDIVIDU) 4 et Médias (MULTIMEDIA) 1".
std::string coveredByRecord(const RunRecord& record);

// What the user reads when this computer has no record of a run that the
// database confirms.
inline constexpr const char* kWithoutRecord =
    "Aucun relevé de cette importation sur cet ordinateur.";

// The entries of the record folder that could not be read, named.
std::string unreadableRecords(const RecordFolder& folder);

}  // namespace importing
