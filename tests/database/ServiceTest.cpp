/*
 * Tests backup, restore, shutdown and bringing online on the fixture's database. target()
 * describes that database to the services, while db_ prepares its content and checks the outcome.
 * These operations depend on who is attached, so the tests disconnect and reconnect db_ at set
 * points.
 */
#include <filesystem>

#include "DatabaseFixture.h"
#include "database/Error.h"
#include "database/Service.h"

namespace {

using database::Query;
using dbtest::Mode;

class ServiceTest : public dbtest::DatabaseTest {
 protected:
  database::ServiceTarget target() const {
    database::ServiceTarget t;
    // Both server routes use TCP; only the embedded one leaves the server name empty.
    t.tcp = GetParam() != Mode::Embedded;
    t.server = t.tcp ? testsupport::testServer() : "";
    t.databasePath = path_;
    t.backupFile = dir_->file("optimisation-\xC3\xA9t\xC3\xA9.fbk");  // UTF-8
    return t;
  }
};

TEST_P(ServiceTest, BackupAndRestoreRoundTripWithProgressLines) {
  {
    Query insert(*db_);
    insert.setText("insert into T (ID, S, B) values (:id, 'r\xE9sum\xE9', :b)");
    insert.param("b").setBlob(std::string(100000, '\x7F'));
    for (int id = 1; id <= 50; ++id) {
      insert.param("id").setInteger(id);
      insert.execute();
    }
  }
  // The restore is given the same path as the backup, so the connection lets go of the database
  // until both are done.
  db_->disconnect();

  std::vector<std::string> backupLines, restoreLines;
  database::runBackup(
      target(), [&](const std::string& line) { backupLines.push_back(line); });
  EXPECT_TRUE(std::filesystem::exists(target().backupFile));
  database::runRestore(
      target(), [&](const std::string& line) { restoreLines.push_back(line); });

  ASSERT_GT(backupLines.size(), 5u);
  ASSERT_GT(restoreLines.size(), 5u);
  const auto mentions = [](const std::vector<std::string>& lines,
                           const std::string& word) {
    for (const auto& line : lines)
      if (line.find(word) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(mentions(backupLines, "T")) << backupLines.front();
  EXPECT_TRUE(mentions(restoreLines, "finishing")) << restoreLines.back();

  db_->connect();
  // Checks the accented text and the blob's full length in all 50 rows at once.
  EXPECT_EQ(count(*db_, "S = 'r\xE9sum\xE9' and char_length(B) = 100000"), 50);
}

TEST_P(ServiceTest, ABackupOfAMissingDatabaseRaisesTheServerText) {
  database::ServiceTarget t = target();
  t.databasePath = dir_->file("missing.fdb");
  int lines = 0;
  try {
    database::runBackup(t, [&](const std::string&) { ++lines; });
    FAIL() << "no Error";
  } catch (const database::Error& e) {
    EXPECT_NE(std::string(e.what()).find("missing.fdb"), std::string::npos)
        << e.what();
  }
}

// A shutdown is refused while anyone is attached; once down, nobody can
// attach until the database is brought online.
TEST_P(ServiceTest, ShutdownWaitsForNoOneAndBlocksAttachmentsUntilOnline) {
  // db_ is still attached here, which is what makes the shutdown fail.
  EXPECT_THROW(database::shutDown(target()), database::Error);
  db_->disconnect();
  database::shutDown(target());
  EXPECT_THROW(db_->connect(), database::Error);
  database::bringOnline(target());
  // This also lets TearDown drop the database, which it does only while connected.
  db_->connect();
  EXPECT_EQ(count(*db_), 0);
}

// Embedded and LocalServer need separate processes, as the client reads its configuration once; in
// a shared one, SetUp skips whichever comes second.
INSTANTIATE_TEST_SUITE_P(Modes, ServiceTest,
                         testing::Values(Mode::Embedded, Mode::LocalServer,
                                         Mode::Server),
                         testsupport::CaseName());

}  // namespace
