/*
 * Counts rows of the origin folder in SQL, without copying them: those the stages will read, and
 * those their selections leave out, by table and reason. The first count wraps each stage's own
 * select; the second takes its conditions from the table descriptions, through leftOutQueries.
 * Both list the tables present first and skip the missing ones. Where a description asks for
 * names, namedUnions also details the first unions left out.
 */
#include "import/stages/OriginCounts.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "database/Error.h"
#include "database/Lookups.h"
#include "database/Text.h"

namespace importing {
namespace {

// One count of rows the selections leave out.
struct LeftOutQuery {
  std::string_view table;
  std::string_view reason;
  // Placed bare after "where"; namedUnions uses the same text on T_UNION, so `named` only suits
  // conditions on that table.
  std::string where;  // on the table's rows of the origin folder
  bool named = false;
};

// How many of the unions left out are named, the first by key.
constexpr int kNamedUnions = 20;

// Each union left out with its family events and their sources, which go
// with it: what the user would otherwise have to find in the origin.
std::vector<std::string> namedUnions(database::Query& query,
                                     const std::string& where,
                                     const std::string& folder) {
  std::vector<std::string> lines;
  // Field 0 is the union's key, field 1 the number of sources on its family events. TYPE_TABLE='F'
  // matters, because DATA_ID holds an individual event's key in the 'I' rows and the same number
  // could occur in both. "order by 1" sorts by key before "first" cuts the list.
  query.setText(
      "select first " + std::to_string(kNamedUnions) +
      " T_UNION.UNION_CLEF, (select count(*) from SOURCES_RECORD s join "
      "EVENEMENTS_FAM e on e.EV_FAM_CLEF=s.DATA_ID where s.TYPE_TABLE='F' "
      "and s.KLE_DOSSIER=" +
      folder +
      " and e.EV_FAM_KLE_FAMILLE=T_UNION.UNION_CLEF) from T_UNION where " +
      where + " order by 1");
  // Read whole before going on, since the loop below reuses the same query object for the events.
  std::vector<std::pair<std::int32_t, std::int64_t>> unions;
  for (query.open(); !query.eof(); query.next())
    unions.emplace_back(query.field(0).asInteger(), query.field(1).asInt64());
  query.close();
  for (const auto& [key, sources] : unions) {
    std::vector<std::string> events;
    query.setText(
        "select EV_FAM_TYPE, EV_FAM_DATE_WRITEN, EV_FAM_VILLE from "
        "EVENEMENTS_FAM where EV_FAM_KLE_DOSSIER=" +
        folder + " and EV_FAM_KLE_FAMILLE=" + std::to_string(key) +
        " order by EV_FAM_CLEF");
    for (query.open(); !query.eof(); query.next()) {
      // Joins the non-empty fields with spaces: type MARR, date 1850 and a null town give "MARR
      // 1850". An event with all three empty becomes "?", so it still shows and is counted.
      std::string event;
      for (int c = 0; c < 3; ++c)
        if (!query.field(c).isNull() && !query.field(c).asText().empty())
          event += (event.empty() ? "" : " ") +
                   database::fromLatin1(query.field(c).asText());
      events.push_back(event.empty() ? "?" : event);
    }
    query.close();
    std::string line = "union n° " + std::to_string(key);
    if (events.empty()) {
      line += ", sans événement familial";
    } else {
      line += ", avec " + std::to_string(events.size()) +
              (events.size() == 1 ? " événement familial ("
                                  : " événements familiaux (");
      for (std::size_t i = 0; i < events.size(); ++i)
        line += (i ? ", " : "") + events[i];
      line += ")";
      if (sources > 0)
        line += " et " + std::to_string(sources) +
                (sources == 1 ? " source" : " sources");
    }
    lines.push_back(line);
  }
  return lines;
}

// As the tables' descriptions tell them.
std::vector<LeftOutQuery> leftOutQueries(const std::string& folder) {
  // One entry for each reason of each table, so a table with three reasons appears three times.
  std::vector<LeftOutQuery> queries;
  for (const TableDescription& table : tables())
    for (const LeftOut& left : table.leftOut)
      queries.push_back({table.table, left.reason,
                         originSql(left.rows, table, folder), left.named});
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
    // Counting around the stage's whole select keeps joins and conditions identical to what the
    // copy reads. A table read by several stages adds one count for each. A statement that fails
    // here is not caught, unlike in rowsLeftOut.
    rows += database::countOf(query, "select count(*) from (" + select + ")");
  }
  return rows;
}

// The result follows the order of the descriptions, not that of `tables`, and a reason with no
// rows gives no entry.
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
      if (rows > 0) {
        leftOut.push_back(
            {std::string(left.table), std::string(left.reason), rows});
        if (left.named)
          leftOut.back().named =
              namedUnions(query, left.where, keys.originText());
      }
    } catch (const database::StatementError& error) {
      // The count stays 0 and the error text goes into `failure`, which tells this entry from a
      // real count. Errors that are not a StatementError still reach the caller.
      leftOut.push_back(
          {std::string(left.table), std::string(left.reason), 0, error.what()});
    }
  }
  return leftOut;
}

std::vector<LeftOutCount> rowsLeftOut(database::Query& query,
                                      const FolderKeys& keys) {
  // Each table once, in order of first appearance. The names are views themselves, so they do not
  // depend on the temporary list of queries.
  std::vector<std::string_view> tables;
  for (const LeftOutQuery& left : leftOutQueries(keys.originText()))
    if (std::find(tables.begin(), tables.end(), left.table) == tables.end())
      tables.push_back(left.table);
  return rowsLeftOut(query, keys, tables);
}

}  // namespace importing
