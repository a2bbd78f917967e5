#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "import/RowCopy.h"

namespace importing {

// A block holds the statements of many rows. The engine allows 256 contexts
// per statement: each insert and each select is one, an update two.
constexpr int kBlockContexts = 250;

// Embedded, small blocks run fastest (a large one costs more per row than it
// saves); through a server each block is a round trip, which large blocks
// make rare.
int rowsPerBlock(database::Route route);
int rowsPerBlock(const RunContext& run);

// Whether a column takes a value bound for each row.
bool bindsValue(Source source);

// The statement of one batch of a stage: an EXECUTE BLOCK whose input holds
// the number of rows written, then every row's values; each row's
// statements are those the stage's rows need, in their order; keys come
// back as outputs.
class Block {
 public:
  Block(RunContext& run, const StageDefinition& stage, int maxRows);

  int rows() const { return rows_; }
  int parametersPerRow() const { return perRow_; }
  // Every row it writes gives back its key, but a keyless one.
  bool returnsKeys() const { return !stage_.keyColumn().empty(); }
  // The outputs of row i: its key, then the key of the row the
  // destination's trigger made for it.
  int keyOutput(int row) const { return row * outputsPerRow(); }
  int triggeredOutput(int row) const { return row * outputsPerRow() + 1; }

  // The block's text, for rows() rows.
  std::string text() const;

  // The parameter of value v of row i (v: an index into the bound values).
  int valueParameter(int row, std::size_t v) const {
    return 1 + row * perRow_ + static_cast<int>(v);
  }
  // Keyed stages (a mapping recorded) bind the origin key of each row.
  int originKeyParameter(int row) const {
    return 1 + row * perRow_ + static_cast<int>(valueSlot_.size());
  }
  int eventParameter(int row) const { return originKeyParameter(row) + 1; }
  // A family source's key, as the destination made it for its event (null
  // when unknown).
  int madeKeyParameter(int row) const { return originKeyParameter(row) + 2; }
  const std::vector<std::size_t>& valueSlots() const { return valueSlot_; }

 private:
  bool bindsOriginKey() const {
    return stage_.newKey.has_value() || stage_.familySource.has_value();
  }
  int outputsPerRow() const { return stage_.triggered ? 2 : 1; }
  std::string targetTable() const { return std::string(stage_.table); }
  std::string value(int row, std::size_t v) const;
  std::string parameterOf(int row, std::size_t j) const;
  std::string mappingInsert(MappingKind kind, const std::string& originKey,
                            const std::string& newKey) const;
  std::string expression(int row, std::size_t j) const;
  std::string rowStatements(int row) const;

  RunContext& run_;
  const StageDefinition& stage_;
  // The plan that finds the row the destination's trigger made, by its
  // link column's index; empty when the table has none.
  std::string triggeredPlan_;
  std::vector<std::size_t> valueSlot_;  // columns that take a bound value
  int perRow_ = 0;
  int rows_ = 1;
};

}  // namespace importing
