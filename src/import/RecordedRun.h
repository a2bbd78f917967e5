#pragma once

// A run taken back by its record: the rows it wrote, and only them. Rows
// others wrote since are never removed; where they hang on the run's rows,
// or the run's rows were moved onto theirs, the take-back is refused.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "database/Connection.h"
#include "import/RunRecord.h"
#include "import/RunReferences.h"
#include "import/RunRows.h"

namespace importing {

// What stands in the way of taking a run back exactly.
struct Obstacles {
  // Rows the run did not write that refer to rows it wrote and that are
  // still there: added since on its rows, or older rows moved onto them.
  std::int64_t dependent = 0;
  std::vector<std::string> firstDependent;  // "TABLE COLUMN=KEY"
  std::set<RowKind> dependedOn;
  // Rows the run wrote that now refer, where it wrote a key it translated,
  // to rows it did not write: moved since onto others' rows.
  std::int64_t moved = 0;
  std::vector<std::string> firstMoved;
  std::set<RowKind> movedOnto;

  bool any() const { return dependent > 0 || moved > 0; }
  void add(const Obstacles& other, std::size_t shown);
};

class RecordedRun {
 public:
  // The run of marker `markerKey` in the destination folder `folder`, as
  // `record` names its rows.
  RecordedRun(database::Connection& destination, int folder, int markerKey,
              const RunRecord& record);
  ~RecordedRun();
  RecordedRun(RecordedRun&&) noexcept;
  RecordedRun& operator=(RecordedRun&&) = delete;

  // Reads the database as it now is: the recorded rows still there, per
  // table in stage order, and what stands in the way, the first `shown`
  // rows of each kind named.
  void survey(std::size_t shown);
  const std::vector<TableRows>& rows() const;
  const Obstacles& obstacles() const;

  // Removes the recorded rows (those already gone are simply gone), children
  // first, the mapping rows an interruption left, and the marker, which goes
  // first so that a run still writing (holding its marker) stops the
  // removal. Commits nothing.
  void remove();

  // The tables a removal writes, present in the destination: what its
  // transaction reserves.
  std::vector<std::string> tablesWritten() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace importing
