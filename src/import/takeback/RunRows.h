#pragma once

// The rows one import run wrote into its destination folder, told by the
// database alone: the run's individuals and multimedia rows carry its marker
// key, and every other row it wrote hangs on them through the references the
// run translated. Each statement works on the server, set by set; no key
// list ever comes to the client.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "database/Connection.h"

namespace importing {

// How many rows of one table a run wrote.
struct TableRows {
  std::string_view table;
  std::int64_t rows = 0;
};

// Rows outside a run that refer to its rows: added since, or changed since
// (a copied union given a spouse of another run).
struct ReferringRows {
  std::int64_t count = 0;
  std::vector<std::string> first;  // "TABLE COLUMN=KEY", in stage order
};

class RunRows {
 public:
  // The run of marker `markerKey` in the destination folder `folder`.
  RunRows(database::Connection& destination, int folder, int markerKey);

  // Its rows per table, in the order of the import's stages, for every
  // table the destination has.
  std::vector<TableRows> count();

  // The rows of others that refer to its rows, the first `shown` named.
  ReferringRows referringRows(std::size_t shown);

  // Removes its rows, children first, its mapping rows an interruption left
  // behind, and its marker, which goes first so that a run still writing
  // (holding its marker) stops the removal. Commits nothing.
  void remove();

 private:
  bool has(std::string_view table) const;

  database::Connection& destination_;
  std::string folder_;
  std::string marker_;
  std::set<std::string, std::less<>> present_;  // the destination's tables
};

// Whether the destination has the tag refresh procedure.
bool hasTagRefresh(database::Connection& destination);

// Runs the destination's tag refresh (as at the end of an import).
void runTagRefresh(database::Connection& destination);

}  // namespace importing
