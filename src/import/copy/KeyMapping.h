#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/Connection.h"
#include "database/Query.h"
#include "import/record/RowKinds.h"

namespace importing {

// The run's key-mapping service. Every mapping is a row of TQ_CONSANG, as
// the run writes it; the run also keeps them in memory, so that a look-up
// costs no statement and does not depend on an index of that table. The
// memory follows the destination's transaction: what was recorded since the
// last commit goes when the destination rolls back to it.
class KeyMapping {
 public:
  explicit KeyMapping(database::Connection& destination);

  // A key no row of `table` uses yet, from PROC_GET_CLEF_UNIQUE.
  int allocateKey(std::string_view table);
  // The new key of an origin key, or 0 when none was recorded.
  int findMapping(MappingKind kind, int originKey) const;

  // Keeps a mapping whose row a statement of the run has written.
  void remember(MappingKind kind, int originKey, int newKey);
  // The destination committed, or went back to its last commit.
  void committed();
  void rolledBack();

 private:
  static std::uint64_t slot(MappingKind kind, int originKey) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(kind))
            << 32) |
           static_cast<std::uint32_t>(originKey);
  }

  database::Query allocate_;
  std::optional<database::Parameter> tableName_;
  std::unordered_map<std::uint64_t, int> keys_;
  std::vector<std::uint64_t> sinceCommit_;
};

}  // namespace importing
