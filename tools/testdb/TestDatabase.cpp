/*
 * Creates a database with its schema and version row, adds folders, runs SQL scripts and counts
 * rows. Creation commits twice: once for the schema, then for the version row that goes into one
 * of its tables. A script is first cut into statements in memory, then run one by one. Both
 * runScript and addFolder with a given key finish through syncGenerators, so that keys written by
 * hand do not collide with generated ones later. Functions that take a path open a connection of
 * their own and disconnect it at the end.
 */
#include "TestDatabase.h"

#include <cctype>
#include <set>
#include <string>

#include "Schema.h"
#include "database/Connection.h"
#include "database/Error.h"
#include "database/Query.h"
#include "database/Text.h"

namespace testdb {

namespace {

constexpr const char* kFolderInfos =
    "Vous pouvez changer le nom et les informations de ce dossier";

// Works byte by byte and so keeps the length: a position found in the result is valid in the
// original text too, which setTermArgument relies on.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper((unsigned char)c));
  return out;
}

std::string trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace((unsigned char)text[b])) ++b;
  while (e > b && std::isspace((unsigned char)text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

// "SET TERM x" (any case, any blanks): the new terminator, or empty.
std::string setTermArgument(const std::string& statement) {
  std::string u = upper(statement);
  size_t p = 0;
  auto skip = [&] {
    while (p < u.size() && std::isspace((unsigned char)u[p])) ++p;
  };
  // Matches one keyword and wants a blank after it, so SET TERMINAL is no match, nor is a trimmed
  // SET TERM with nothing behind it.
  auto word = [&](std::string_view w) {
    skip();
    if (u.compare(p, w.size(), w) != 0) return false;
    p += w.size();
    return p < u.size() && std::isspace((unsigned char)u[p]);
  };
  if (!word("SET") || !word("TERM")) return {};
  skip();
  // Cut from the original text, so a terminator made of letters keeps its case.
  return trim(statement.substr(p));
}

std::set<std::string> names(database::Connection& connection,
                            const std::string& sql) {
  std::set<std::string> out;
  database::Query query(connection);
  query.setText(sql);
  // Firebird pads the names in its system tables with blanks; untrimmed they would not equal the
  // names syncGenerators looks up.
  for (query.open(); !query.eof(); query.next())
    out.insert(trim(query.field(0).asText()));
  query.close();
  return out;
}

}  // namespace

Options olderOptions(std::string version) {
  Options options;
  options.layout = Layout::Older;
  options.version = std::move(version);
  options.withTagProcedure = false;
  return options;
}

void createDatabase(database::Connection& connection, const Options& options) {
  connection.createDatabase(options.pageSize);
  // Done before the schema, so that its page writes are already faster. Firebird creates databases
  // with forced writes on, hence no call in the other case.
  if (!options.forcedWrites) setForcedWrites(connection.databaseName(), false);
  // The whole schema in one transaction: it appears at once or not at all.
  for (const std::string& statement : schemaStatements(options))
    connection.executeImmediate(statement);
  // Firebird lets a statement use a new table only once its creation is committed, so the insert
  // below depends on this.
  connection.commit();
  database::Query version(connection);
  // The file's size, as the application records it; an optimisation clears
  // it.
  version.setText(
      "insert into T_VERSION_BASE (VER_VERSION, OCTETS_FICHIER) "
      "select :v, MON$PAGE_SIZE * MON$PAGES from MON$DATABASE");
  version.param("v").setText(database::toLatin1(options.version));
  version.execute();
  version.close();
  connection.commit();
}

void createDatabase(const std::string& path, const Options& options) {
  database::Connection connection;
  connection.setDatabaseName(path);
  createDatabase(connection, options);
  connection.disconnect();
}

void createTree(const std::string& path, const std::string& folder,
                int individuals) {
  database::Connection connection;
  connection.setDatabaseName(path);
  createDatabase(connection);
  addFolder(connection, folder, 1);
  if (individuals > 0)
    generateFolder(connection, 1, {.individuals = individuals});
  connection.disconnect();
}

int addFolder(database::Connection& connection, const std::string& name,
              std::optional<int> key) {
  int folder = 0;
  database::Query query(connection);
  if (key) {
    folder = *key;
  } else {
    query.setText("select gen_id(GEN_DOSSIER,1) from rdb$database");
    query.open();
    folder = query.field(0).asInteger();
    query.close();
  }
  query.setText(
      "insert into DOSSIER (CLE_DOSSIER,NOM_DOSSIER,DS_VERROU,DS_INFOS) "
      "values (:cle,:nom,0,:infos)");
  query.param("cle").setInteger(folder);
  query.param("nom").setText(database::toLatin1(name));
  query.param("infos").setText(kFolderInfos);
  query.execute();
  query.close();
  // Runs before the commit, when the new row already counts. If 7 is the greatest key and
  // GEN_DOSSIER stands at 0, it moves to 7 and the next folder without a key gets 8.
  if (key) syncGenerators(connection);
  connection.commit();
  return folder;
}

// One pass over the bytes. Quotes are tested first, then comments, then the terminator, so values
// ('a;b') is not cut at its semicolon.
std::vector<std::string> splitScript(std::string_view sql) {
  std::vector<std::string> out;
  std::string terminator = ";";
  std::string current;
  // Ends the statement collected so far. SET TERM is consumed here and not returned: after SET
  // TERM ^; a procedure body may hold semicolons, until SET TERM ;^ brings the old separator back.
  auto finish = [&] {
    std::string statement = trim(current);
    current.clear();
    if (statement.empty()) return;
    std::string term = setTermArgument(statement);
    if (!term.empty())
      terminator = term;
    else
      out.push_back(statement);
  };
  size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      // Quoted literal or identifier; a doubled quote stays inside.
      size_t j = i + 1;
      while (j < sql.size()) {
        if (sql[j] == c) {
          if (j + 1 < sql.size() && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // Steps past the closing quote; an unclosed literal takes the rest of the script. For
      // 'l''an' the doubled quote is jumped over and all seven characters are copied unchanged.
      j = std::min(j + 1, sql.size());
      current.append(sql.substr(i, j - i));
      i = j;
    } else if (sql.compare(i, 2, "--") == 0) {
      size_t j = sql.find('\n', i);
      if (j == std::string_view::npos) j = sql.size();
      i = j;  // the comment is dropped
    } else if (sql.compare(i, 2, "/*") == 0) {
      size_t j = sql.find("*/", i + 2);
      i = j == std::string_view::npos ? sql.size() : j + 2;
      current += ' ';
    } else if (sql.compare(i, terminator.size(), terminator) == 0) {
      finish();
      i += terminator.size();
    } else {
      current += c;
      ++i;
    }
  }
  finish();
  return out;
}

void runScript(database::Connection& connection, std::string_view sql) {
  for (const std::string& statement : splitScript(sql)) {
    std::string u = upper(statement);
    if (u == "COMMIT" || u == "COMMIT WORK") {
      connection.commit();
      continue;
    }
    try {
      connection.executeImmediate(statement);
    } catch (const database::StatementError& e) {
      connection.rollback();
      throw database::StatementError(std::string(e.what()) +
                                     "\nStatement: " + statement);
    }
  }
  syncGenerators(connection);
  connection.commit();
}

void syncGenerators(database::Connection& connection) {
  std::set<std::string> tables =
      names(connection,
            "select rdb$relation_name from rdb$relations "
            "where coalesce(rdb$system_flag,0)=0");
  std::set<std::string> generators =
      names(connection,
            "select rdb$generator_name from rdb$generators "
            "where coalesce(rdb$system_flag,0)=0");
  // The current layout's list serves both layouts: the loop skips tables and generators this
  // database lacks.
  std::vector<KeyedTable> keyed = keyedTables(Layout::Current);
  keyed.push_back({"DOSSIER", "CLE_DOSSIER", "GEN_DOSSIER"});
  std::string block =
      "EXECUTE BLOCK AS\nDECLARE M BIGINT;\nDECLARE G BIGINT;\nBEGIN\n";
  bool any = false;
  for (const KeyedTable& k : keyed) {
    if (!tables.count(k.table) || !generators.count(k.generator)) continue;
    // A generator at 10 with 42 as the greatest key gets 32 added, so the next key is 43. One that
    // is already ahead is left alone, and an empty table counts as 0.
    block += "  SELECT COALESCE(MAX(" + k.keyColumn + "),0) FROM " + k.table +
             " INTO :M;\n  G = GEN_ID(" + k.generator +
             ",0);\n  IF (M > G) THEN G = GEN_ID(" + k.generator +
             ", M - G);\n";
    any = true;
  }
  block += "END";
  if (any) connection.executeImmediate(block);
}

std::int64_t countRows(database::Connection& connection,
                       const std::string& table, const std::string& where) {
  database::Query query(connection);
  // Both strings go into the SQL as they are; the condition comes without the word "where".
  query.setText("select count(*) from " + table +
                (where.empty() ? "" : " where " + where));
  query.open();
  std::int64_t n = query.field(0).asInt64();
  query.close();
  return n;
}

}  // namespace testdb
