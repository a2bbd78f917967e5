#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "database/Connection.h"
#include "database/ExecuteBlock.h"
#include "import/copy/StageDefinition.h"

namespace importing {

// A block holds the statements of many rows. The engine allows 256 contexts
// per statement: each insert and each select is one, an update two.
constexpr int kBlockContexts = 250;

// Embedded, small blocks run fastest (a large one costs more per row than it
// saves); through a server each block is a round trip, which large blocks
// make rare.
int rowsPerBlock(database::Route route);

// Whether a column takes a value bound for each row.
bool bindsValue(Source source);

// Where a block's rows go, and what its statements write as they stand.
struct BlockTarget {
  FolderKeys keys;
  int markerKey = 0;
  database::Connection& destination;
};

// The statement of one batch of a stage: an EXECUTE BLOCK whose entries are
// the stage's rows, each entry's statements those its rows need, in their
// order; keys come back as outputs.
class Block {
 public:
  Block(const StageDefinition& stage, const BlockTarget& target);
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  int rows() const { return rows_; }
  // Every row it writes gives back its key, but a keyless one.
  bool returnsKeys() const { return !stage_.keyColumn().empty(); }
  // The outputs of row i: its key, then the key of the row the
  // destination's trigger made for it.
  int keyOutput(int row) const { return layout_.outputField(row, 0); }
  int triggeredOutput(int row) const { return layout_.outputField(row, 1); }

  // The block's text, for rows() rows, and its parameters.
  std::string text() const { return database::blockText(layout_, rows_); }
  int parameterCount() const { return layout_.parameterCount(rows_); }

  // The parameter of value v of row i (v: an index into the bound values).
  int valueParameter(int row, std::size_t v) const {
    return layout_.inputParameter(row, v);
  }
  // Keyed stages (a mapping recorded) bind the origin key of each row.
  int originKeyParameter(int row) const {
    return layout_.inputParameter(row, valueSlot_.size());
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
  std::string targetTable() const { return std::string(stage_.table); }
  std::string mappingInsert(MappingKind kind, const std::string& originKey,
                            const std::string& newKey) const;
  std::string expression(std::size_t j,
                         const std::vector<std::string>& values) const;
  std::string rowStatements(const std::vector<std::string>& inputs,
                            const std::vector<std::string>& outputs) const;

  const StageDefinition& stage_;
  FolderKeys keys_;
  int markerKey_;
  // The plan that finds the row the destination's trigger made, by its
  // link column's index; empty when the table has none.
  std::string triggeredPlan_;
  std::vector<std::size_t> valueSlot_;  // columns that take a bound value
  database::BlockLayout layout_;
  int rows_ = 1;
};

}  // namespace importing
