#pragma once

// Internal to the builder: what the key procedure and the generator
// synchronisation share.

#include <string>
#include <vector>

#include "TestDatabase.h"

namespace testdb {

// A table whose keys come from PROC_GET_CLEF_UNIQUE, with its own generator.
struct KeyedTable {
  std::string table;
  std::string keyColumn;
  std::string generator;
};

std::vector<KeyedTable> keyedTables(Layout layout);

}  // namespace testdb
