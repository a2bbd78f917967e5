#include "import/stages/OriginCounts.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "database/Error.h"
#include "database/Lookups.h"

namespace importing {
namespace {

// One count of rows the selections leave out.
struct LeftOutQuery {
  std::string_view table;
  std::string_view reason;
  std::string where;  // on the table's rows of the origin folder
};

// As the tables' descriptions tell them.
std::vector<LeftOutQuery> leftOutQueries(const std::string& folder) {
  std::vector<LeftOutQuery> queries;
  for (const TableDescription& table : tables())
    for (const LeftOut& left : table.leftOut)
      queries.push_back(
          {table.table, left.reason, originSql(left.rows, table, folder)});
  return queries;
}

}  // namespace

std::int64_t rowsToRead(database::Query& query,
                        const std::vector<StageDefinition>& stages) {
  const auto tables = database::tableNames(query);
  std::int64_t rows = 0;
  for (const StageDefinition& stage : stages) {
    if (!tables.count(stage.table)) continue;
    std::string select;
    for (const std::string& line : stage.select) select += line + "\n";
    rows += database::countOf(query, "select count(*) from (" + select + ")");
  }
  return rows;
}

std::vector<LeftOutCount> rowsLeftOut(
    database::Query& query, const FolderKeys& keys,
    const std::vector<std::string_view>& tables) {
  const auto present = database::tableNames(query);
  std::vector<LeftOutCount> leftOut;
  for (const LeftOutQuery& left : leftOutQueries(keys.originText())) {
    if (!present.count(left.table) ||
        std::find(tables.begin(), tables.end(), left.table) == tables.end())
      continue;
    // Each count on its own: one the origin cannot run says so, and the
    // others still count.
    try {
      const std::int64_t rows = database::countOf(
          query, "select count(*) from " + std::string(left.table) + " where " +
                     left.where);
      if (rows > 0)
        leftOut.push_back(
            {std::string(left.table), std::string(left.reason), rows});
    } catch (const database::StatementError& error) {
      leftOut.push_back(
          {std::string(left.table), std::string(left.reason), 0, error.what()});
    }
  }
  return leftOut;
}

std::vector<LeftOutCount> rowsLeftOut(database::Query& query,
                                      const FolderKeys& keys) {
  std::vector<std::string_view> tables;
  for (const LeftOutQuery& left : leftOutQueries(keys.originText()))
    if (std::find(tables.begin(), tables.end(), left.table) == tables.end())
      tables.push_back(left.table);
  return rowsLeftOut(query, keys, tables);
}

}  // namespace importing
