#include <chrono>
#include <filesystem>
#include <thread>

#include "DatabaseFixture.h"
#include "database/Error.h"

namespace {

using database::Query;
using dbtest::Mode;

class TransactionTest : public dbtest::DatabaseTest {
 protected:
  void insertRow(int id, const char* text = "a") {
    Query insert(*db_);
    insert.setText("insert into T (ID, S) values (:id, :s)");
    insert.param("id").setInteger(id);
    insert.param("s").setText(text);
    insert.execute();
  }
};

TEST_P(TransactionTest, AFailingStatementClosesTheOthersAndRollsBack) {
  insertRow(1);
  db_->commitRetaining();
  insertRow(2);  // not committed

  Query reader(*db_);
  reader.setText("select ID from T");
  reader.open();
  ASSERT_TRUE(reader.isOpen());

  Query failing(*db_);
  failing.setText("insert into T (ID) values (:id)");
  failing.param("id").setInteger(1);  // duplicate key
  try {
    failing.execute();
    FAIL() << "no StatementError";
  } catch (const database::StatementError& e) {
    // The server's own text.
    EXPECT_NE(std::string(e.what()).find("PRIMARY or UNIQUE KEY"),
              std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(reader.isOpen());
  EXPECT_FALSE(db_->inTransaction());
  EXPECT_EQ(count(*db_),
            1);  // row 2 rolled back; a new transaction started by itself

  // Preparing fails the same way.
  insertRow(3);
  Query bad(*db_);
  bad.setText("select * from NO_SUCH_TABLE");
  try {
    bad.open();
    FAIL() << "no StatementError";
  } catch (const database::StatementError& e) {
    EXPECT_NE(std::string(e.what()).find("NO_SUCH_TABLE"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(count(*db_), 1);

  // And so does executeImmediate.
  insertRow(4);
  EXPECT_THROW(db_->executeImmediate("drop table NO_SUCH_TABLE"),
               database::StatementError);
  EXPECT_EQ(count(*db_), 1);
  // The reader works again in the new transaction.
  reader.open();
  EXPECT_FALSE(reader.eof());
}

TEST_P(TransactionTest, AMisuseRollsNothingBack) {
  insertRow(1, "abc");
  Query reader(*db_);
  reader.setText("select ID, S from T");
  reader.open();
  EXPECT_THROW(reader.field("NOPE"), database::UsageError);
  EXPECT_THROW(reader.field("S").asInteger(), database::UsageError);  // "abc"
  EXPECT_THROW(reader.field(5), database::UsageError);
  EXPECT_THROW(reader.param("x"), database::UsageError);
  EXPECT_TRUE(reader.isOpen());
  EXPECT_TRUE(db_->inTransaction());
  EXPECT_EQ(reader.field("ID").asInteger(), 1);
  EXPECT_EQ(count(*db_), 1);
}

TEST_P(TransactionTest, CommitRetainingKeepsTheTransactionAndItsSnapshot) {
  auto other = second();
  insertRow(1);
  EXPECT_EQ(count(*other), 0);  // uncommitted
  other->commit();

  Query reader(*db_);
  reader.setKeepRows(false);
  reader.setText("select ID from T");
  reader.open();
  db_->commitRetaining();
  EXPECT_TRUE(db_->inTransaction());
  EXPECT_TRUE(reader.isOpen());  // cursors live on
  EXPECT_EQ(reader.field("ID").asInteger(), 1);
  EXPECT_EQ(count(*other), 1);  // durable
  EXPECT_EQ(count(*db_), 1);

  // What another connection commits now stays unseen by the old snapshot...
  {
    Query insert(*other);
    insert.setText("insert into T (ID) values (2)");
    insert.execute();
    other->commit();
  }
  EXPECT_EQ(count(*db_), 1);
  db_->commitRetaining();
  EXPECT_EQ(count(*db_), 1);
  // ...until a plain commit ends the transaction.
  db_->commit();
  EXPECT_FALSE(db_->inTransaction());
  EXPECT_EQ(count(*db_), 2);

  // Each end is a no-op without a transaction.
  db_->commit();
  db_->commit();
  db_->commitRetaining();
  db_->rollback();
  EXPECT_FALSE(db_->inTransaction());
}

TEST_P(TransactionTest, RollbackUndoesAndClosesCursors) {
  insertRow(1);
  Query reader(*db_);
  reader.setText("select ID from T");
  reader.open();
  db_->rollback();
  EXPECT_FALSE(reader.isOpen());
  EXPECT_EQ(count(*db_), 0);
}

TEST_P(TransactionTest, DisconnectCommitsAndQueriesPrepareAgainAfterReconnect) {
  Query insert(*db_);
  insert.setText("insert into T (ID, S) values (:id, :s)");
  insert.param("id").setInteger(1);
  insert.param("s").setText("kept");
  insert.execute();

  Query reader(*db_);
  reader.setText("select S from T where ID = :id");
  reader.param("id").setInteger(1);
  reader.open();

  db_->disconnect();
  EXPECT_FALSE(db_->isConnected());
  EXPECT_FALSE(reader.isOpen());
  db_->disconnect();  // no-op
  EXPECT_THROW(reader.open(), database::UsageError);

  db_->connect();
  reader.open();  // its parameter value survived
  ASSERT_FALSE(reader.eof());
  EXPECT_EQ(reader.field("S").asText(), "kept");

  insert.param("id").setInteger(2);  // "s" still bound
  insert.execute();
  EXPECT_EQ(count(*db_, "S = 'kept'"), 2);
}

TEST_P(TransactionTest, ConnectFailureCarriesTheServerText) {
  database::Connection db;
  const std::string missing = dir_->file("missing.fdb");
  db.setDatabaseName(GetParam() == Mode::Server
                         ? testsupport::throughServer(missing)
                         : missing);
  try {
    db.connect();
    FAIL() << "no Error";
  } catch (const database::Error& e) {
    EXPECT_NE(std::string(e.what()).find("missing.fdb"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(db.isConnected());
}

TEST_P(TransactionTest, FileNamesAreUtf8) {
  const std::string path = dir_->file(
      "g\xC3\xA9n\xC3\xA9"
      "alogie.fdb");  // généalogie
  database::Connection db;
  db.setDatabaseName(
      GetParam() == Mode::Server ? testsupport::throughServer(path) : path);
  db.createDatabase();
  db.disconnect();
  EXPECT_TRUE(std::filesystem::exists(path));
  db.connect();
  EXPECT_TRUE(db.isConnected());
  db.dropDatabase();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_P(TransactionTest, AQueryOutlivingItsConnectionFailsCleanly) {
  auto other = second();
  Query orphan(*other);
  orphan.setText("select ID from T");
  orphan.open();
  other.reset();
  EXPECT_FALSE(orphan.isOpen());
  EXPECT_THROW(orphan.open(), database::UsageError);
}

TEST_P(TransactionTest, EachNameTakesItsRoute) {
  const database::Route expected[] = {database::Route::Embedded,
                                      database::Route::LocalServer,
                                      database::Route::Server};
  EXPECT_EQ(db_->route(), expected[static_cast<int>(GetParam())]);
  // A second connection to the same name shares the file by the same route.
  EXPECT_EQ(second()->route(), db_->route());
}

// The routes that check a login: the engine inside the program asks none.
class LoginTest : public TransactionTest {};

TEST_P(LoginTest, ARefusedLoginIsAnErrorWhateverTheRoute) {
  database::Connection intruder(database::Credentials{"SYSDBA", "wrong"});
  intruder.setDatabaseName(name_);
  EXPECT_THROW(intruder.connect(), database::Error);
  EXPECT_FALSE(intruder.isConnected());
}

// Another connection's uncommitted change: the write waits a bounded time,
// then fails as a lock conflict and rolls back what this transaction did.
// The engine inside the program and one server route: the wait is long.
class LockWaitTest : public TransactionTest {};

TEST_P(LockWaitTest, ALockHeldElsewhereEndsTheWaitWithLockConflict) {
  db_->executeImmediate("insert into T (ID, S) values (1, 'avant')");
  db_->commit();
  auto holder = second();
  holder->executeImmediate("update T set S = 'tenu' where ID = 1");

  db_->executeImmediate("insert into T (ID, S) values (2, 'perdu')");
  Query update(*db_);
  update.setText("update T set S = 'moi' where ID = 1");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(update.execute(), database::LockConflict);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::seconds(database::kLockWaitSeconds - 2));
  EXPECT_LT(waited, std::chrono::seconds(database::kLockWaitSeconds + 5));
  EXPECT_FALSE(db_->inTransaction());

  holder->rollback();
  EXPECT_EQ(count(*db_, "ID = 2"), 0);
  EXPECT_EQ(count(*db_, "S = 'avant'"), 1);
}

// An attachment the server shuts down: the next statement says so, and the
// connection no longer counts as connected.
TEST_P(TransactionTest, ALostConnectionIsReportedAndForgotten) {
  Query reader(*db_);
  reader.setText("select current_connection from rdb$database");
  reader.open();
  const std::string id = reader.field(0).asText();
  reader.close();
  db_->commit();

  auto killer = second();
  killer->executeImmediate(
      "delete from mon$attachments where mon$attachment_id = " + id);
  killer->commit();

  EXPECT_THROW(reader.open(), database::ConnectionLost);
  EXPECT_FALSE(db_->isConnected());
  EXPECT_NO_THROW(db_->disconnect());
  db_->connect();  // and a new connection works
  EXPECT_EQ(count(*db_), 0);
}

#ifdef IMPORTATION_THREAD_CHECKS
// Checked builds stop a thread that calls through a connection it does not
// hold, before the call reaches the engine; a loan hands it over and back.
// Other builds have no check to test.
TEST_P(TransactionTest, OnlyTheThreadHoldingTheConnectionCallsThroughIt) {
  insertRow(1);
  {
    database::ConnectionLoan loan(*db_);
    std::thread([&] {
      loan.take();
      EXPECT_EQ(count(*db_), 1);
    }).join();
  }
  EXPECT_EQ(count(*db_), 1);  // back with its holder
  // The child starts a thread: a fork of this threaded program may not.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(std::thread([&] { count(*db_); }).join(),
               "does not hold the connection");
}
#endif

INSTANTIATE_TEST_SUITE_P(Modes, TransactionTest,
                         testing::Values(Mode::Embedded, Mode::LocalServer,
                                         Mode::Server),
                         testsupport::CaseName());
INSTANTIATE_TEST_SUITE_P(Modes, LoginTest,
                         testing::Values(Mode::LocalServer, Mode::Server),
                         testsupport::CaseName());
INSTANTIATE_TEST_SUITE_P(Modes, LockWaitTest,
                         testing::Values(Mode::Embedded, Mode::LocalServer),
                         testsupport::CaseName());

}  // namespace
