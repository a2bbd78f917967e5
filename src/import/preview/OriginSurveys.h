#pragma once

// What the preview reads of the origin tables whose rows the import chooses
// by the rows it copies before them (the events of the folder's individuals,
// the links of its media...): each such table once, whole, with the columns
// its copies' selections and its reasons for leaving rows out look at, every
// row's fate then decided in memory against the keys the earlier copies
// take. The import selects these rows with a look-up in the engine per row
// and counts what it leaves out with another; handing a row over costs the
// engine about what such a look-up costs, so one read replaces them all.
//
// Each fate mirrors the select of a copy's stage definition or a count of
// rowsLeftOut, and the preview's tests hold the two to the import's report.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/Query.h"
#include "import/copy/KeyMapping.h"
#include "import/copy/RowCopy.h"

namespace importing {

// The values of a row of a survey, by column; a null is empty.
using SurveyValues = std::vector<std::optional<std::int32_t>>;

// Whether an origin key is among those an earlier copy of the run takes.
using Taken = std::function<bool(MappingKind, std::optional<std::int32_t>)>;

// What the import would do with a row: read it in one of the table's
// copies, leave it out for one of the table's reasons, or not look at it.
struct RowFate {
  enum class Kind { Ignored, Read, LeftOut };
  Kind kind = Kind::Ignored;
  std::size_t index = 0;  // the copy, in stage order, or the reason

  static RowFate readBy(std::size_t copy) { return {Kind::Read, copy}; }
  static RowFate leftOutFor(std::size_t reason) {
    return {Kind::LeftOut, reason};
  }
};

// A column of a survey: a column of the table, or an expression named.
struct SurveyColumn {
  std::string_view name;
  std::string expression = {};  // empty: the column `name` itself
};

struct OriginSurvey {
  std::string_view table;
  std::vector<SurveyColumn> columns = {};
  // The kinds of keys `fate` asks about: those of copies made before the
  // table's first.
  std::vector<MappingKind> consults = {};
  // The rowsLeftOut reasons of the table, in its order.
  std::vector<std::string_view> reasons = {};
  std::function<RowFate(const SurveyValues&, const Taken&)> fate = {};

  // Where a column's values are in a row, or nothing.
  std::optional<std::size_t> columnIndex(std::string_view name) const;
};

// The surveys of an origin folder, in the stage order of their tables.
std::vector<OriginSurvey> originSurveys(const FolderKeys& keys);

// What a survey found: for each copy the rows it reads, counted and, where
// asked, some of their values kept; for each reason the rows left out.
struct SurveyResult {
  std::vector<std::int64_t> read;
  // By copy, the values kept of each row it reads, one row after another.
  std::vector<SurveyValues> kept;
  std::vector<std::int64_t> leftOut;
};

// Reads the table once through `query`. `keep` has an entry for each copy of
// the table, in stage order: the columns (by index) whose values are kept of
// each row it reads, in that order.
// Throws the statement's error, the transaction then rolled back (a
// MissingStructure one where the origin lacks a column).
SurveyResult runSurvey(database::Query& query, const OriginSurvey& survey,
                       const Taken& taken,
                       const std::vector<std::vector<std::size_t>>& keep);

}  // namespace importing
