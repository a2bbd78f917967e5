#include "database/Lookups.h"

namespace database {

std::set<std::string, std::less<>> tableNames(Query& query) {
  std::set<std::string, std::less<>> tables;
  query.clear();
  query.add(
      "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where "
      "coalesce(RDB$SYSTEM_FLAG,0)=0");
  for (query.open(); !query.eof(); query.next())
    tables.insert(query.field(0).asText());
  query.close();
  return tables;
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
