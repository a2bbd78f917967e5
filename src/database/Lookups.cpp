/*
 * Puts fixed questions about the layout of a Firebird database, and counts, through a query the
 * caller lends. A function clears the query, gives it its text and parameters, opens it, copies
 * what it needs out of the rows and then closes it, so the caller's earlier text and result are
 * lost. Names go in and come out as the system tables spell them.
 */
#include "database/Lookups.h"

namespace database {

std::set<std::string, std::less<>> tableNames(Query& query) {
  std::set<std::string, std::less<>> tables;
  query.clear();
  // The names are stored padded with blanks, so trim() makes them comparable. coalesce() takes a
  // null system flag as 0, a table of the user's.
  query.add(
      "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where "
      "coalesce(RDB$SYSTEM_FLAG,0)=0");
  for (query.open(); !query.eof(); query.next())
    tables.insert(query.field(0).asText());
  query.close();
  return tables;
}

std::map<std::string, std::set<std::string, std::less<>>, std::less<>>
columnNames(Query& query) {
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>>
      columns;
  query.clear();
  query.add(
      "select trim(f.RDB$RELATION_NAME), trim(f.RDB$FIELD_NAME) from "
      "RDB$RELATION_FIELDS f join RDB$RELATIONS r on "
      "r.RDB$RELATION_NAME=f.RDB$RELATION_NAME where "
      "coalesce(r.RDB$SYSTEM_FLAG,0)=0");
  for (query.open(); !query.eof(); query.next())
    columns[query.field(0).asText()].insert(query.field(1).asText());
  query.close();
  return columns;
}

bool hasProcedure(Query& query, const std::string& name) {
  query.clear();
  query.add(
      "select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME=:name");
  query.param("name").setText(name);
  query.open();
  const bool found = !query.eof() && query.field(0).asInt64() > 0;
  query.close();
  return found;
}

std::optional<std::string> indexLeadingWith(Query& query,
                                            const std::string& table,
                                            const std::string& column) {
  query.clear();
  query.add(
      "select trim(i.RDB$INDEX_NAME) from RDB$INDICES i join "
      "RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME=i.RDB$INDEX_NAME and "
      "s.RDB$FIELD_POSITION=0 where i.RDB$RELATION_NAME=:table_name and "
      "s.RDB$FIELD_NAME=:column_name and coalesce(i.RDB$INDEX_INACTIVE,0)=0 "
      "and i.RDB$EXPRESSION_BLR is null order by i.RDB$SEGMENT_COUNT, "
      "i.RDB$INDEX_NAME");
  query.param("table_name").setText(table);
  query.param("column_name").setText(column);
  query.open();
  std::optional<std::string> found;
  // The order puts an index on one column before one on two, and the name settles ties, so the
  // first row is the answer and the rest is left unread.
  if (!query.eof()) found = query.field(0).asText();
  query.close();
  return found;
}

std::int64_t countOf(Query& query, const std::string& sql) {
  query.clear();
  query.add(sql);
  query.open();
  const std::int64_t n = query.eof() ? 0 : query.field(0).asInt64();
  query.close();
  return n;
}

}  // namespace database
