#pragma once

// The destination row for row, to tell what a take-back left.

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "ImportSupport.h"
#include "database/Connection.h"

namespace importtest {

// Every row of every table, one text per row, sorted; the tags are left
// out: a take-back refreshes them, it does not restore them.
inline std::vector<std::string> everyRow(database::Connection& db) {
  std::vector<std::string> all;
  for (const std::string& table :
       rows(db,
            "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where "
            "coalesce(RDB$SYSTEM_FLAG,0)=0 and RDB$RELATION_NAME<>'T_TAGS'"))
    for (const std::string& row : rows(db, "select * from " + table))
      all.push_back(table + " " + row);
  std::sort(all.begin(), all.end());
  return all;
}

inline std::vector<std::string> everyRow(const std::string& path) {
  auto db = open(path);
  return everyRow(*db);
}

// The rows of `all` that are not in `removed`, as multisets.
inline std::vector<std::string> without(
    const std::vector<std::string>& all,
    const std::vector<std::string>& removed) {
  std::vector<std::string> rest;
  std::set_difference(all.begin(), all.end(), removed.begin(), removed.end(),
                      std::back_inserter(rest));
  return rest;
}

}  // namespace importtest
