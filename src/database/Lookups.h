#pragma once

// Small questions a command asks a database before or beside its work.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "database/Query.h"

namespace database {

// The database's own tables (not the system's), by name: an older layout
// lacks some, and a statement on a missing table would end the transaction.
std::set<std::string, std::less<>> tableNames(Query& query);

// The columns of each of the database's own tables, by table.
std::map<std::string, std::set<std::string, std::less<>>, std::less<>>
columnNames(Query& query);

// Whether the database has a stored procedure of that name.
bool hasProcedure(Query& query, const std::string& name);

// An active index of `table` whose first column is `column`, the one with the
// fewest columns; nothing when there is none. A statement can name it in a
// plan of its own, which does not depend on the index statistics the
// optimiser would otherwise weigh (those of an empty table on a new
// database).
std::optional<std::string> indexLeadingWith(Query& query,
                                            const std::string& table,
                                            const std::string& column);

// The single number a "select count(*) ..." gives (0 when it gives no row).
std::int64_t countOf(Query& query, const std::string& sql);

}  // namespace database
