#pragma once

// Helpers of the import tests: connections for direct checks, rows as texts,
// the import script, and a folder compared as a graph.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/Connection.h"

namespace importtest {

// An attached connection (embedded path or "host:path").
std::unique_ptr<database::Connection> open(const std::string& path);

// Every row of a select as UTF-8, its columns joined by " | ", null shown
// as "∅" and a blob as "blob[size]" and its bytes.
std::vector<std::string> rows(database::Connection& connection,
                              const std::string& sql);
// The single value of a one-row select, as rows() shows it.
std::string value(database::Connection& connection, const std::string& sql);

// Connects both sides, selects the folders and presses "Importer".
std::string importScript(const std::string& origin, int originFolder,
                         const std::string& destination, int destinationFolder);

// The lines a run shows, from its first status line on: "status:",
// "message:" and "error:" lines.
std::vector<std::string> runLines(const std::vector<std::string>& lines);

// A folder's content with every key replaced by what it points to:
// individuals with their parents, addresses, events, unions, family events,
// associations, sources, multimedia, media links and name attachments. One
// text per row, sorted. With `asImported` the origin's event types and
// titles are shown as the import writes them.
std::vector<std::string> folderGraph(database::Connection& connection,
                                     int folder, bool asImported = false);

// The counts of every table of the database, one text per table.
std::vector<std::string> tableCounts(database::Connection& connection);

// What a run's report says of each table: rows copied, and rows left out
// (all reasons together).
struct ReportedTable {
  std::int64_t copied = 0;
  std::int64_t leftOut = 0;
};
std::map<std::string, ReportedTable> reportedTables(
    const std::vector<std::string>& lines);

// The figures a preview tells ("TABLE : N à copier" and the rows left out,
// from its "report:" lines), and those of a run's report in the same words:
// one must equal the other.
std::vector<std::string> previewFigures(const std::vector<std::string>& lines);
std::vector<std::string> reportFigures(const std::vector<std::string>& lines);

}  // namespace importtest
