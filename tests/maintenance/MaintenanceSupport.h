#pragma once

// Shared by the maintenance tests: databases built with the test database
// builder, SQL checks after a scenario, and the lines a scenario showed.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "TestDatabase.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/Text.h"
#include "scenario/ScenarioRunner.h"
#include "support/TestSupport.h"

namespace maintenancetest {

// An open connection to a database for set-up and checks. Closed before a
// scenario runs: the player opens the same file in its own process.
class Db {
 public:
  explicit Db(const std::string& path) {
    connection_.setDatabaseName(path);
    connection_.connect();
  }
  database::Connection& connection() { return connection_; }

  std::int64_t count(const std::string& table, const std::string& where = {}) {
    return testdb::countRows(connection_, table, where);
  }
  // The first column of the first row as text (UTF-8), "<null>" for null,
  // "<none>" without a row.
  std::string value(const std::string& sql) {
    database::Query query(connection_);
    query.setText(sql);
    query.open();
    std::string text = query.eof() ? "<none>"
                       : query.field(0).isNull()
                           ? "<null>"
                           : database::fromLatin1(query.field(0).asText());
    query.close();
    return text;
  }
  void execute(const std::string& sql) {
    database::Query query(connection_);
    query.setText(sql);
    query.execute();
    query.close();
    connection_.commit();
  }

 private:
  database::Connection connection_;
};

// The lines of a scenario that start with one of the prefixes.
inline std::vector<std::string> shown(
    const scenario::Result& result,
    std::initializer_list<std::string_view> prefixes) {
  return scenario::linesStartingWith(result, prefixes);
}

// Row counts of every table a folder's content lives in: what an
// optimisation must keep.
inline std::map<std::string, std::int64_t> contentCounts(Db& db) {
  std::map<std::string, std::int64_t> counts;
  for (const char* table :
       {"DOSSIER", "INDIVIDU", "MULTIMEDIA", "ADRESSES_IND", "EVENEMENTS_IND",
        "T_UNION", "EVENEMENTS_FAM", "T_ASSOCIATIONS", "SOURCES_RECORD",
        "MEDIA_POINTEURS", "NOM_ATTACHEMENT", "T_VERSION_BASE"})
    counts[table] = db.count(table);
  counts["media bytes"] = std::stoll(
      db.value("select coalesce(sum(octet_length(MULTI_MEDIA)),0) from "
               "MULTIMEDIA"));
  return counts;
}

// Sets an environment variable for the scenarios of one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// What an optimisation left in the temporary folder: its private backup
// directories ("importation-" and six characters).
inline std::vector<std::filesystem::path> backupDirectoriesIn(
    const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().rfind("importation-", 0) == 0)
      entries.push_back(entry.path());
  return entries;
}

}  // namespace maintenancetest
