#pragma once

// Many rows' statements in one EXECUTE BLOCK: one execution, and through a
// server one exchange, for all of them. Its input holds how many entries it
// carries, then each entry's values; each entry's statements run when the
// block carries it; the outputs of all entries come back in one row.
//
// Limits of the engine (Firebird 3): 256 contexts per statement (each insert
// or select of an entry takes one, an update two), 32,767 input parameters,
// a statement text of 10 MB.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "database/Query.h"

namespace database {

struct BlockLayout {
  // The SQL types of an entry's values and outputs, in order.
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  // Variables the entries share ("declare k integer;").
  std::string declarations;
  // The statements of entry `entry`, given the names of its values
  // (":i3_0"...) and of its outputs ("o3_0"...).
  std::function<std::string(int entry, const std::vector<std::string>& inputs,
                            const std::vector<std::string>& outputs)>
      statements;

  // The position of an entry's value among the block's parameters (the
  // first parameter is the number of entries), and of its output among the
  // fields of the block's row.
  int inputParameter(int entry, std::size_t value) const {
    return 1 + entry * static_cast<int>(inputs.size()) +
           static_cast<int>(value);
  }
  int outputField(int entry, std::size_t output) const {
    return entry * static_cast<int>(outputs.size()) + static_cast<int>(output);
  }
  int parameterCount(int entries) const {
    return 1 + entries * static_cast<int>(inputs.size());
  }
};

// The block's text for up to `entries` entries, its parameters "?".
std::string blockText(const BlockLayout& layout, int entries);

// Entries added one by one and run a full block at a time, on a query of
// its own.
class BlockBatch {
 public:
  BlockBatch(Connection& connection, BlockLayout layout, int entriesPerBlock);

  // Adds one entry, its values bound by `bind` from the first of them; a
  // full block is executed.
  void add(const std::function<void(Parameter* values)>& bind);
  // Executes what was added since the last block.
  void flush();

 private:
  Query query_;
  BlockLayout layout_;
  int perBlock_;
  std::vector<Parameter> parameters_;
  int entries_ = 0;
};

}  // namespace database
