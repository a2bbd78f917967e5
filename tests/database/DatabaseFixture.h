#pragma once

#include <firebird/Interface.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "database/Connection.h"
#include "database/Query.h"
#include "support/TestSupport.h"

namespace dbtest {

using Mode = testsupport::Route;

// Whether the plain paths of this process go to the run's server. The client
// reads its configuration (FIREBIRD) once, at its first use, so that only a
// process that has not used it yet can still be sent there; ctest runs every
// test in a process of its own.
inline bool plainPathsGoToTheLocalServer() {
  const char* folder = std::getenv("FIREBIRD");
  return folder && folder == testsupport::localServerClient();
}

inline bool sendPlainPathsToTheLocalServer() {
  const char* before = std::getenv("FIREBIRD");
  const std::string kept = before ? before : "";
  const std::string folder = testsupport::localServerClient();
  ::setenv("FIREBIRD", folder.c_str(), 1);
  std::error_code ec;
  if (std::filesystem::equivalent(Firebird::fb_get_master_interface()
                                      ->getConfigManager()
                                      ->getRootDirectory(),
                                  folder, ec))
    return true;
  if (before)
    ::setenv("FIREBIRD", kept.c_str(), 1);
  else
    ::unsetenv("FIREBIRD");
  return false;
}

// A fresh database in a temporary folder, opened embedded, by its plain path
// through the server of this computer, or by "host/port:path", holding the
// few tables the tests use.
class DatabaseTest : public testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    if (GetParam() == Mode::Server) SKIP_WITHOUT_SERVER();
    if (GetParam() == Mode::LocalServer) {
      SKIP_WITHOUT_LOCAL_SERVER();
      if (!sendPlainPathsToTheLocalServer())
        GTEST_SKIP() << "this process used the client before: the local "
                        "server's route needs a process of its own";
    } else if (GetParam() == Mode::Embedded && plainPathsGoToTheLocalServer()) {
      GTEST_SKIP() << "this process sends plain paths to the local server: "
                      "the other routes need a process of their own";
    }
    dir_.emplace(GetParam() == Mode::Embedded ? testsupport::Reach::Private
                                              : testsupport::Reach::Server);
    path_ = dir_->file("test.fdb");
    name_ =
        GetParam() == Mode::Server ? testsupport::throughServer(path_) : path_;
    db_ = openNew(name_);
    for (const char* ddl : {
             "create table T (ID integer not null primary key, I integer, S "
             "varchar(40), "
             "C char(5), D double precision, TS timestamp, DT date, B blob, "
             "BT blob sub_type text, N numeric(9,2), BIG bigint, SM smallint)",
             "create generator G",
             "create procedure NEXT_KEY (NAME varchar(31)) returns (KEY_VALUE "
             "integer) as "
             "begin KEY_VALUE = gen_id(G, 1); suspend; end",
             "create procedure TWO_ROWS returns (V integer) as "
             "begin V = 1; suspend; V = 2; suspend; end",
             "create procedure DOUBLE_IT (X integer) returns (Y integer) as "
             "begin Y = 2 * X; end",
         }) {
      db_->executeImmediate(ddl);
      db_->commit();
    }
  }

  void TearDown() override {
    if (db_ && db_->isConnected()) {
      try {
        db_->dropDatabase();
      } catch (...) {
      }
    }
  }

  static std::unique_ptr<database::Connection> openNew(
      const std::string& name) {
    auto db = std::make_unique<database::Connection>();
    db->setDatabaseName(name);
    db->createDatabase();
    return db;
  }

  std::unique_ptr<database::Connection> second() {
    auto db = std::make_unique<database::Connection>();
    db->setDatabaseName(name_);
    db->connect();
    return db;
  }

  // Rows of T as seen by a query of this connection's transaction.
  static long long count(database::Connection& db,
                         const std::string& where = "1=1") {
    database::Query q(db);
    q.setText("select count(*) from T where " + where);
    q.execute();
    return q.field(0).asInt64();
  }

  std::optional<testsupport::TempDir> dir_;
  std::string path_, name_;
  std::unique_ptr<database::Connection> db_;
};

}  // namespace dbtest
