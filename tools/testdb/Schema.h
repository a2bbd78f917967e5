#pragma once

// Internal to the builder: what the key procedure and the generator
// synchronisation share.

#include <string>
#include <vector>

#include "TestDatabase.h"

namespace testdb {

// The generator PROC_GET_CLEF_UNIQUE draws every key from.
inline constexpr const char* kKeyGenerator = "GEN_CLEF_UNIQUE";

// A table whose keys come from PROC_GET_CLEF_UNIQUE, and the generator they
// are drawn from.
struct KeyedTable {
  std::string table;
  std::string keyColumn;
  std::string generator;
};

std::vector<KeyedTable> keyedTables(Layout layout);

}  // namespace testdb
