#pragma once

// What an import that merges knows before it writes: the origin rows the
// destination holds already (each becomes the destination row named, and is
// never written), and the nulls of those rows the run may fill.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "import/copy/ValueKind.h"
#include "import/record/RowKinds.h"

namespace importing {

// A null of a row present before the run, which the origin row that became
// it knows.
struct PlannedFill {
  std::string table;
  std::string keyColumn;
  std::int32_t key = 0;  // the destination row's
  std::string column;
  Kind kind = Kind::Integer;  // Integer or Text
  // The origin's value: an integer, or ISO8859_1 bytes; a reference is
  // translated when the run fills it.
  std::int64_t integer = 0;
  std::string text;
  std::optional<MappingKind> translated;
};

// A value both rows know, and on which they differ: the destination's is
// kept, and the report says so.
struct PlannedDifference {
  std::string table;
  std::int32_t key = 0;  // the destination row's
  std::string column;
  std::string origin;       // as shown (UTF-8)
  std::string destination;  // as shown (UTF-8)
  // A reference: the origin's value is translated before it is compared.
  std::optional<MappingKind> translated;
  std::int64_t originKey = 0;
  std::int64_t destinationKey = 0;
};

class PresentRows {
 public:
  // The origin row of `table` keyed `origin` is the destination's
  // `destination`.
  void add(std::string_view table, std::int32_t origin,
           std::int32_t destination);
  std::optional<std::int32_t> find(std::string_view table,
                                   std::int32_t origin) const;
  // Whether a destination row of `table` is one an origin row became.
  bool isPresent(std::string_view table, std::int32_t destination) const;
  // A row without a key of its own: the key it hangs on, and its text
  // (none for null).
  void addKeyless(std::string_view table, std::int32_t origin,
                  std::optional<std::string> text);
  bool holdsKeyless(std::string_view table, std::int32_t origin,
                    const std::optional<std::string>& text) const;

  // The origin-destination pairs of a table, in the order they were added.
  const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs(
      std::string_view table) const;
  std::size_t size(std::string_view table) const;
  std::size_t keylessSize(std::string_view table) const;

 private:
  struct Table {
    std::unordered_map<std::int32_t, std::int32_t> byOrigin;
    std::unordered_set<std::int32_t> destinations;
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    std::set<std::pair<std::int32_t, std::optional<std::string>>> keyless;
  };
  std::map<std::string, Table, std::less<>> tables_;
};

// What an import that merges does beside copying.
struct MergePlan {
  PresentRows present;
  std::vector<PlannedFill> fills;
  std::vector<PlannedDifference> differences;
};

}  // namespace importing
