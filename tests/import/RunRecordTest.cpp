// The record of a run's keys: read back as written, a record cut short
// keeps only whole chunks, nothing survives of a run that never committed,
// and a record is matched to a run by what the database holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImportSupport.h"
#include "TestDatabase.h"
#include "database/Connection.h"
#include "import/RunMarkers.h"
#include "import/RunRecord.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using importing::RecordHeader;
using importing::RunRecorder;

std::vector<std::string> recordFiles(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files.push_back(entry.path().string());
  return files;
}

RecordHeader header(int marker, const std::string& text) {
  return {marker,
          "Importation non terminée dans dossier 1 : " + text,
          text,
          1,
          "/tmp/origine.fdb",
          1,
          1000};
}

// Keys that go up and down, origins or none, texts or none.
void writeRows(RunRecorder& recorder) {
  recorder.wrote("INDIVIDU", 10, 501);
  recorder.wrote("INDIVIDU", 3, 502);
  recorder.wrote("EVENEMENTS_FAM", 7, 90);
  recorder.wrote("SOURCES_RECORD", std::nullopt, 40);
  recorder.wrote("SOURCES_RECORD", -5, 2147483647);
  recorder.wroteKeyless("NOM_ATTACHEMENT", 10, 501, std::string("DUR\xc9"));
  recorder.wroteKeyless("NOM_ATTACHEMENT", 3, 502, std::nullopt);
}

TEST(RunRecord, ReadsBackWhatWasMadeDurableAndOnlyThat) {
  testsupport::TempDir dir(testsupport::Reach::Private);
  const fs::path folder = dir.path() / "releves";
  {
    RunRecorder recorder(folder.string());
    recorder.setHeader(header(7, "o.fdb dossier 1 dans dossier 1"));
    writeRows(recorder);
    recorder.makeDurable();
    recorder.wrote("INDIVIDU", 11, 503);
    recorder.rolledBack();  // never committed
    recorder.wrote("INDIVIDU", 12, 504);
    recorder.makeDurable();
  }
  const auto files = recordFiles(folder);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::status(files[0]).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const auto record = importing::readRecord(files[0]);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->header.markerKey, 7);
  EXPECT_EQ(record->header.finishedText, "o.fdb dossier 1 dans dossier 1");
  const auto& individuals = record->table("INDIVIDU");
  EXPECT_EQ(individuals.keys, (std::vector<std::int32_t>{501, 502, 504}));
  EXPECT_EQ(individuals.origins,
            (std::vector<std::optional<std::int32_t>>{10, 3, 12}));
  const auto& sources = record->table("SOURCES_RECORD");
  EXPECT_EQ(sources.keys, (std::vector<std::int32_t>{40, 2147483647}));
  EXPECT_EQ(sources.origins,
            (std::vector<std::optional<std::int32_t>>{std::nullopt, -5}));
  const auto& names = record->table("NOM_ATTACHEMENT");
  EXPECT_EQ(names.keys, (std::vector<std::int32_t>{501, 502}));
  EXPECT_EQ(names.texts, (std::vector<std::optional<std::string>>{
                             std::string("DUR\xc9"), std::nullopt}));
}

// Stopped in the middle of a write: what was whole before stays, nothing is
// read from the part cut short.
TEST(RunRecord, ACutRecordKeepsItsWholeChunks) {
  testsupport::TempDir dir(testsupport::Reach::Private);
  const fs::path folder = dir.path() / "releves";
  std::uintmax_t firstChunks = 0;
  {
    RunRecorder recorder(folder.string());
    recorder.setHeader(header(7, "t"));
    writeRows(recorder);
    recorder.makeDurable();
    firstChunks = fs::file_size(recorder.file());
    for (int i = 0; i < 50; ++i) recorder.wrote("EVENEMENTS_IND", i, 1000 + i);
    recorder.makeDurable();
  }
  const std::string whole = recordFiles(folder).front();
  const std::uintmax_t size = fs::file_size(whole);
  const std::string cut = (dir.path() / "cut.releve").string();
  for (std::uintmax_t length = 0; length <= size; ++length) {
    fs::copy_file(whole, cut, fs::copy_options::overwrite_existing);
    fs::resize_file(cut, length);
    const auto record = importing::readRecord(cut);
    const std::size_t events =
        record ? record->table("EVENEMENTS_IND").size() : 0;
    const std::size_t individuals =
        record ? record->table("INDIVIDU").size() : 0;
    EXPECT_EQ(events, length == size ? 50u : 0u) << length;
    EXPECT_EQ(individuals, length >= firstChunks ? 2u : 0u) << length;
  }
}

// A run that never reached a commit keeps no record.
TEST(RunRecord, NothingIsKeptOfARunThatNeverCommitted) {
  testsupport::TempDir dir(testsupport::Reach::Private);
  const fs::path folder = dir.path() / "releves";
  { RunRecorder recorder(folder.string()); }
  EXPECT_TRUE(recordFiles(folder).empty());
}

// Matched by the marker's key and text and the rows carrying the marker:
// not a record of the same marker in another database, the newest of two
// that fit.
TEST(RunRecord, IsFoundByWhatTheDatabaseHolds) {
  testsupport::TempDir dir(testsupport::Reach::Private);
  const std::string path = dir.file("d.fdb");
  {
    database::Connection db;
    db.setDatabaseName(path);
    testdb::createDatabase(db);
    testdb::addFolder(db, "Famille", 1);
    testdb::runScript(db, R"sql(
INSERT INTO T_IMPORT_GEDCOM (IG_ID,IG_PATH) VALUES (7,'o.fdb dossier 1 dans dossier 1');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,ID_IMPORT_GEDCOM) VALUES (501,1,'A',7);
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,ID_IMPORT_GEDCOM) VALUES (502,1,'B',7);
)sql");
  }
  const fs::path folder = dir.path() / "releves";
  const auto write = [&](const std::string& text, std::vector<int> keys,
                         std::int64_t startedAt) {
    RunRecorder recorder(folder.string());
    RecordHeader h = header(7, text);
    h.startedAt = startedAt;
    recorder.setHeader(h);
    for (const int key : keys) recorder.wrote("INDIVIDU", key, key);
    recorder.makeDurable();
    return recorder.file();
  };
  write("other.fdb dossier 1 dans dossier 1", {501, 502}, 5);  // other text
  write("o.fdb dossier 1 dans dossier 1", {501}, 6);           // misses a row
  const std::string older =
      write("o.fdb dossier 1 dans dossier 1", {501, 502, 503}, 1);
  const std::string newer =
      write("o.fdb dossier 1 dans dossier 1", {501, 502}, 2);
  // A record left without a header by a program stopped before its first
  // commit, which no run holds any more; and one a run still writes.
  std::ofstream(folder / "importation-abandonne.releve") << "H";
  RunRecorder running(folder.string());

  importing::RunMarker marker;
  marker.key = 7;
  marker.text = "o.fdb dossier 1 dans dossier 1";
  auto db = importtest::open(path);
  const auto found = importing::findRecord(folder.string(), *db, marker);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->file, newer);
  EXPECT_FALSE(fs::exists(folder / "importation-abandonne.releve"));
  EXPECT_TRUE(fs::exists(running.file()));
  marker.key = 8;
  EXPECT_FALSE(importing::findRecord(folder.string(), *db, marker));
  (void)older;
}

}  // namespace
