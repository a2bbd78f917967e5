#pragma once

// The references between the rows of a genealogy folder: which column of
// which table holds the key of which kind of row. A take-back reads them to
// know whether others' rows hang on a run's rows, and whether a run's rows
// were moved onto others'.

#include <string_view>
#include <vector>

#include "import/record/RowKinds.h"

namespace importing {

// One column that holds the key of a row of `target`.
struct Reference {
  std::string_view table;
  std::string_view column;
  RowKind target;
  // For which rows the column has that meaning: SQL on the row "r"; empty
  // for every row.
  std::string_view when;
  // The import writes a translated key there (rather than a value of its
  // own, such as MULTI_INDIVIDU's 0).
  bool translated = true;
};

// Every reference the import translates, and those the genealogy
// application may set to a row of a run (a picture's individual).
const std::vector<Reference>& references();

}  // namespace importing
