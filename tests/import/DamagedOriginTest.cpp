// An origin whose pages are damaged where a guarded stage reads it (a
// failing disk, a copy made while the genealogy application wrote): the run
// ends as a lost connection ends it, back to its last commit with nothing of
// the stage, its marker unfinished, and a message that says the origin needs
// repair. Never "Importation terminée." with rows missing.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImportSupport.h"
#include "ScenarioRunner.h"
#include "TestDatabase.h"
#include "database/Connection.h"
#include "support/TestSupport.h"

namespace {

using importtest::open;
using importtest::value;
using Lines = std::vector<std::string>;

// How a failing disk leaves a page.
enum class Damage {
  Zeros,         // lost: the engine finds a page of the wrong type
  GarbledFlags,  // its header's flags garbled: the engine takes it for an
                 // encrypted page ("Missing crypt plugin")
};

// Damages every other data page of `table`, from the first on. Returns how
// many pages were damaged.
int damageHalfTheDataPages(const std::string& path, const std::string& table,
                           Damage damage) {
  std::size_t pageSize = 0;
  int relation = 0;
  {
    auto db = open(path);
    pageSize = std::stoul(value(*db, "select MON$PAGE_SIZE from MON$DATABASE"));
    relation = std::stoi(value(*db,
                               "select RDB$RELATION_ID from RDB$RELATIONS "
                               "where RDB$RELATION_NAME='" +
                                   table + "'"));
  }
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<char> page(pageSize);
  const std::vector<char> zeros(pageSize, 0);
  int seen = 0, damaged = 0;
  for (std::uint64_t number = 0;; ++number) {
    file.seekg(static_cast<std::streamoff>(number * pageSize));
    if (!file.read(page.data(), static_cast<std::streamsize>(pageSize))) break;
    // A data page (type 5) names its table after its 16-byte header and
    // its sequence number.
    const auto byte = [&page](int at) {
      return static_cast<unsigned>(static_cast<unsigned char>(page[at]));
    };
    if (byte(0) != 5 || static_cast<int>(byte(20) | byte(21) << 8) != relation)
      continue;
    if (seen++ % 2 == 1) continue;
    file.seekp(static_cast<std::streamoff>(number * pageSize));
    if (damage == Damage::Zeros) {
      file.write(zeros.data(), static_cast<std::streamsize>(pageSize));
    } else {
      page[1] = static_cast<char>(page[1] | 0x80);  // "encrypted"
      file.write(page.data(), static_cast<std::streamsize>(pageSize));
    }
    ++damaged;
  }
  return damaged;
}

struct DamagedTable {
  const char* name;
  const char* table;
  // The rows of the stage in the destination: none may stay.
  const char* stageRows;
  Damage damage = Damage::Zeros;
};

void PrintTo(const DamagedTable& c, std::ostream* os) { *os << c.name; }

class DamagedOrigin
    : public ::testing::TestWithParam<std::tuple<DamagedTable, bool>> {};

TEST_P(DamagedOrigin, EndsTheRunWithNothingOfTheStage) {
  const auto& [damaged, server] = GetParam();
  if (server) SKIP_WITHOUT_SERVER();
  testsupport::TempDir dir;
  const std::string origin = dir.file("origine.fdb");
  const std::string destination = dir.file("destination.fdb");
  {
    database::Connection db;
    db.setDatabaseName(origin);
    testdb::createDatabase(db);
    testdb::addFolder(db, "Famille", 1);
    testdb::generateFolder(db, 1, {.individuals = 600, .mediaBytes = 64});
  }
  {
    database::Connection db;
    db.setDatabaseName(destination);
    testdb::createDatabase(db);
    testdb::addFolder(db, "Famille", 1);
  }
  ASSERT_GT(damageHalfTheDataPages(origin, damaged.table, damaged.damage), 0);

  const std::string script =
      importtest::importScript(
          server ? testsupport::throughServer(origin) : origin, 1,
          server ? testsupport::throughServer(destination) : destination, 1) +
      "dump\n";
  const scenario::Result result = scenario::run(script);
  // The people its first commit kept are in the folder, and shown so.
  EXPECT_EQ(scenario::linesStartingWith(result, {"state: LabelCible"}),
            Lines{"state: LabelCible: Individus dans le dossier de "
                  "destination: 600"});
  const Lines lines = importtest::runLines(result.lines);
  ASSERT_GE(lines.size(), 2u) << result.output;
  // No guarded stage's message: the run ended.
  for (const std::string& line : lines)
    EXPECT_NE(line.rfind("message:", 0), 0u) << line;
  EXPECT_EQ(lines[lines.size() - 2], "status: Importation interrompue.")
      << result.output;
  const std::string damagedOrigin =
      "error: Erreur BASE : La base d'origine est endommagée ou illisible : "
      "faites-la vérifier et réparer (validation) avant de l'importer.\\r\\n";
  EXPECT_EQ(lines.back().rfind(damagedOrigin, 0), 0u) << lines.back();

  {
    auto db = open(destination);
    EXPECT_EQ(value(*db, damaged.stageRows), "0");
    EXPECT_EQ(value(*db, "select IG_PATH from T_IMPORT_GEDCOM")
                  .rfind("Importation non terminée", 0),
              0u);
    EXPECT_NE(value(*db, "select count(*) from INDIVIDU"), "0");
  }

  // The preview tells the same of the run it foresees.
  const scenario::Result previewed = scenario::run(
      "origin " + (server ? testsupport::throughServer(origin) : origin) +
      "\ndestination " +
      (server ? testsupport::throughServer(destination) : destination) +
      "\nmenu &Aperçu de l'importation\n");
  const Lines stops = scenario::linesStartingWith(
      previewed, {"report: L'importation s'arrêterait"});
  ASSERT_EQ(stops.size(), 1u) << previewed.output;
  EXPECT_EQ(stops[0].rfind("report: L'importation s'arrêterait : La base "
                           "d'origine est endommagée ou illisible : faites-la "
                           "vérifier et réparer (validation) avant de "
                           "l'importer. (",
                           0),
            0u)
      << stops[0];
}

std::string caseName(
    const ::testing::TestParamInfo<std::tuple<DamagedTable, bool>>& info) {
  return std::string(std::get<0>(info.param).name) +
         (std::get<1>(info.param) ? "_Server" : "_Embedded");
}

INSTANTIATE_TEST_SUITE_P(
    Import, DamagedOrigin,
    ::testing::Combine(
        ::testing::Values(
            // The family sources the destination made stay as it made
            // them: none is filled in.
            DamagedTable{"Sources", "SOURCES_RECORD",
                         "select count(*) from SOURCES_RECORD where "
                         "TYPE_TABLE='I' or SOURCE_PAGE is not null"},
            DamagedTable{"MediaLinks", "MEDIA_POINTEURS",
                         "select count(*) from MEDIA_POINTEURS"},
            DamagedTable{"NameAttachments", "NOM_ATTACHEMENT",
                         "select count(*) from NOM_ATTACHEMENT"},
            DamagedTable{"GarbledSourcePages", "SOURCES_RECORD",
                         "select count(*) from SOURCES_RECORD where "
                         "TYPE_TABLE='I' or SOURCE_PAGE is not null",
                         Damage::GarbledFlags}),
        ::testing::Bool()),
    caseName);

}  // namespace
