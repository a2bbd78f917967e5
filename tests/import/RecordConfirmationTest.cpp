// A record proposes, the database confirms: records of another copy, of a
// run replaced since, or naming rows the run never wrote, are never used
// where they do not fit; a cut record and a record folder of strange
// entries are said as such and left as they are; a run without a record
// never takes an older row; a correct import verifies as one. Each case
// embedded and through the server.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "AfterAnImport.h"
#include "ImportSupport.h"
#include "ScenarioRunner.h"
#include "TestDatabase.h"
#include "WithdrawalSupport.h"
#include "import/record/RunRecord.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using importtest::AfterAnImport;
using importtest::everyRow;
using importtest::kAskedPrefix;
using importtest::open;
using importtest::shown;
using importtest::value;
using importtest::without;
using testsupport::Route;
using Lines = std::vector<std::string>;

const std::string kWithoutRecord =
    "confirm: Retirer une importation | ATTENTION\\r\\nAucun relevé de cette "
    "importation sur cet ordinateur.";
const std::string kIncomplete =
    "ATTENTION\\r\\nLe relevé de cette importation sur cet ordinateur est "
    "incomplet : il ne nomme que ";
const std::string kByShape =
    "\\r\\nLes individus et médias de cette importation vont être supprimés "
    "avec tout ce qui s'y rattache, y compris ce qui a été ajouté depuis :";
const std::string kCannotVerify = "message: Vérification impossible\\r\\n";

// Where the program keeps its records below a data folder.
fs::path recordsOf(const fs::path& dataHome) {
  return dataHome / "Importation dossier de généalogie Lignora" / "releves";
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The entries of a folder, with their kinds and sizes.
Lines listing(const fs::path& folder) {
  Lines all;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto status = fs::symlink_status(entry.path());
    all.push_back(entry.path().filename().string() + " " +
                  std::to_string(static_cast<int>(status.type())) +
                  (status.type() == fs::file_type::regular
                       ? " " + std::to_string(fs::file_size(entry.path()))
                       : ""));
  }
  std::sort(all.begin(), all.end());
  return all;
}

// The record a run wrote in a data folder: the only one there.
std::string onlyRecord(const scenario::RunOptions& computer) {
  const auto scanned =
      importing::scanRecordFolder(recordsOf(computer.dataHome).string());
  EXPECT_EQ(scanned.records.size(), 1u);
  return scanned.records.empty() ? std::string() : scanned.records[0].file;
}

// The bytes of a record up to the end of its first chunk of rows.
std::uintmax_t firstCommitEnd(const std::string& record) {
  std::ifstream in(record, std::ios::binary);
  std::uintmax_t at = 0;
  for (int chunk = 0; chunk < 2; ++chunk) {
    char head[13];
    in.seekg(static_cast<std::streamoff>(at));
    in.read(head, sizeof head);
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i)
      size |=
          static_cast<std::uint32_t>(static_cast<unsigned char>(head[1 + i]))
          << (8 * i);
    at += sizeof head + size;
  }
  return at;
}

class RecordAgainstTheDatabase;

// A case: what it does with the suite's run, and what it checks.
struct RecordCase {
  const char* name;
  std::function<void(RecordAgainstTheDatabase&)> check;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class RecordAgainstTheDatabase
    : public AfterAnImport,
      public ::testing::WithParamInterface<std::tuple<RecordCase, Route>> {
 public:
  void SetUp() override {
    if (std::get<1>(GetParam()) == Route::Server) SKIP_WITHOUT_SERVER();
    here_ = std::make_unique<testsupport::TempDir>(testsupport::Reach::Private);
  }

  // A file of the case's own folder.
  std::string file(const std::string& name) const { return here_->file(name); }
  // A copy of a database of the suite in the case's folder.
  std::string copyOf(const std::string& suiteFile, const std::string& name) {
    const std::string path = file(name);
    fs::copy_file(dir_->file(suiteFile), path);
    return path;
  }
  // How the player names a database on the case's route.
  std::string reached(const std::string& path) const {
    return std::get<1>(GetParam()) == Route::Server
               ? testsupport::throughServer(path)
               : path;
  }

  // A computer of its own (a data folder), holding copies of `records`.
  scenario::RunOptions computer(const std::string& name,
                                const std::vector<std::string>& records = {}) {
    const fs::path home = here_->path() / name;
    fs::create_directories(recordsOf(home));
    for (const std::string& record : records)
      fs::copy_file(record, recordsOf(home) / fs::path(record).filename());
    scenario::RunOptions options;
    options.dataHome = home.string();
    return options;
  }
  // The record of the suite's import, as the run's data folder has it.
  static std::string suiteRecord() {
    const auto found = importing::recordsOfRun(
        importing::scanRecordFolder(
            recordsOf(std::getenv("XDG_DATA_HOME")).string()),
        std::stoi(importtest::markerKeys(dir_->file("importee.fdb")).front()),
        line());
    EXPECT_FALSE(found.empty()) << "no record of the suite's import";
    return found.empty() ? std::string() : found.front().file;
  }

  // An import of folder 1 of `origin` into `path`, on `computer`.
  void import(const std::string& origin, const std::string& path,
              const scenario::RunOptions& computer) {
    const scenario::Result run =
        scenario::run("answer Poursuivre\n" +
                          importtest::importScript(origin, 1, reached(path), 1),
                      computer);
    ASSERT_EQ(importtest::runLines(run.lines).back(),
              "status: Importation terminée.")
        << run.output;
  }
  // The take-back of the run of `origin` from `path`, answered `answer`.
  Lines withdraw(const std::string& path, const scenario::RunOptions& computer,
                 const std::string& answer = "Retirer",
                 const std::string& origin = {}) {
    return shown(scenario::run(
        "destination " + reached(path) + "\nselect-destination 1\nchoose " +
            (origin.empty() ? dir_->file("origine.fdb") : origin) +
            " dossier 1 dans dossier 1\nanswer " + answer +
            "\nmenu &Retirer une importation\n",
        computer));
  }
  // What the verification of the suite's run in `path` says.
  Lines verify(const std::string& path, const scenario::RunOptions& computer) {
    const scenario::Result result =
        scenario::run("origin " + dir_->file("origine.fdb") + "\ndestination " +
                          reached(path) + "\nchoose " + line() +
                          "\nmenu &Vérifier une importation\n",
                      computer);
    return scenario::linesStartingWith(result, {"message:", "report:"});
  }

 private:
  std::unique_ptr<testsupport::TempDir> here_;
};

// Two copies of one destination, each given the same import; in the second
// the user had first written an event under a key the run then gave one of
// its own events elsewhere, so the same marker names other rows there.
void twoCopiesWithTheSameMarker(RecordAgainstTheDatabase& t) {
  const std::string first = t.copyOf("avant.fdb", "premiere.fdb");
  const std::string second = t.copyOf("avant.fdb", "seconde.fdb");
  const std::string taken =
      value(*open(AfterAnImport::dir_->file("importee.fdb")),
            "select min(e.EV_IND_CLEF) from "
            "EVENEMENTS_IND e join INDIVIDU i on "
            "i.CLE_FICHE=e.EV_IND_KLE_FICHE where "
            "i.ID_IMPORT_GEDCOM is not null");
  {
    // Written as the genealogy application would: the generator untouched.
    auto db = open(second);
    db->executeImmediate(
        "INSERT INTO EVENEMENTS_IND (EV_IND_CLEF,EV_IND_KLE_FICHE,"
        "EV_IND_KLE_DOSSIER,EV_IND_TYPE) VALUES (" +
        taken + ",500,1,'NOTE')");
    db->commit();
  }
  const Lines secondBefore = everyRow(second);
  const auto one = t.computer("un"), two = t.computer("deux");
  t.import(AfterAnImport::dir_->file("origine.fdb"), first, one);
  t.import(AfterAnImport::dir_->file("origine.fdb"), second, two);
  ASSERT_EQ(importtest::markerKeys(first), importtest::markerKeys(second));

  // On the first computer the second copy has no record of its run.
  EXPECT_EQ(t.verify(second, one),
            Lines{kCannotVerify +
                  "Aucun relevé de cette importation sur cet ordinateur."});
  EXPECT_TRUE(startsWith(t.verify(first, one).at(0),
                         "report: Importation vérifiée : "));
  Lines lines = t.withdraw(second, one, "Annuler");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(startsWith(lines[1], kWithoutRecord + kByShape)) << lines[1];

  // With both records, each copy takes back its own run exactly.
  const auto both = t.computer("les-deux", {onlyRecord(one), onlyRecord(two)});
  for (const auto& [path, before] :
       {std::pair{second, secondBefore},
        {first, everyRow(AfterAnImport::dir_->file("avant.fdb"))}}) {
    lines = t.withdraw(path, both);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(startsWith(lines[1], kAskedPrefix)) << lines[1];
    EXPECT_EQ(lines.back(), "status: Importation retirée.");
    EXPECT_TRUE(everyRow(path) == before) << path;
  }
}

// The destination was put back to its copy from before the import, and the
// origin (one person fewer since) imported again on another computer; the
// user then added people by hand. The first computer's record is not this
// run's: the run goes by its shape, and the user's people stay.
void olderCopyPutBackAndImportedAgain(RecordAgainstTheDatabase& t) {
  const std::string origin = t.copyOf("origine.fdb", "origine.fdb");
  const std::string path = t.copyOf("avant.fdb", "base.fdb");
  const auto a = t.computer("a"), b = t.computer("b");
  t.import(origin, path, a);
  fs::remove(path);
  fs::copy_file(AfterAnImport::dir_->file("avant.fdb"), path);
  testdb::runScript(*open(origin), "DELETE FROM INDIVIDU WHERE CLE_FICHE=13;");
  t.import(origin, path, b);
  const Lines afterImport = everyRow(path);
  testdb::runScript(*open(path), R"sql(
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM)
  SELECT CLE_UNIQUE,1,'MAIN','Anne' FROM PROC_GET_CLEF_UNIQUE('INDIVIDU');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM)
  SELECT CLE_UNIQUE,1,'MAIN','Jean' FROM PROC_GET_CLEF_UNIQUE('INDIVIDU');
INSERT INTO INDIVIDU (CLE_FICHE,KLE_DOSSIER,NOM,PRENOM)
  SELECT CLE_UNIQUE,1,'MAIN','Luc' FROM PROC_GET_CLEF_UNIQUE('INDIVIDU');
)sql");
  const Lines added = without(everyRow(path), afterImport);
  ASSERT_EQ(added.size(), 3u);

  const Lines lines = t.withdraw(path, a, "Retirer", origin);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(startsWith(lines[1], kWithoutRecord + kByShape)) << lines[1];
  EXPECT_EQ(lines.back(), "status: Importation retirée.");
  Lines expected = everyRow(AfterAnImport::dir_->file("avant.fdb"));
  expected.insert(expected.end(), added.begin(), added.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_TRUE(everyRow(path) == expected);
}

// A genuine record to which the keys of older rows were added, a person of
// another folder and an event of the folder: they are not the run's, so the
// record is not used, and they stay.
void recordNamingOtherRows(RecordAgainstTheDatabase& t) {
  const std::string path = t.copyOf("importee.fdb", "base.fdb");
  const auto forged = t.computer("forge");
  const auto record =
      importing::readRecord(RecordAgainstTheDatabase::suiteRecord());
  ASSERT_TRUE(record);
  {
    importing::RunRecorder recorder(recordsOf(forged.dataHome).string());
    recorder.setHeader(record->header);
    for (const importing::RecordedRows& rows : record->sections) {
      const int shape = recorder.shape(rows.shape);
      const std::size_t width = rows.shape.references.size();
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::optional<std::int32_t>> values(
            rows.values.begin() + static_cast<std::ptrdiff_t>(i * width),
            rows.values.begin() + static_cast<std::ptrdiff_t>((i + 1) * width));
        if (rows.shape.keyless())
          recorder.wroteKeyless(shape, rows.origins[i], values, rows.texts[i]);
        else
          recorder.wrote(shape, rows.origins[i], rows.keys[i], values);
      }
      if (rows.shape.table == "INDIVIDU")
        recorder.wrote(shape, 99, 510, {std::nullopt, std::nullopt});
      if (rows.shape.table == "EVENEMENTS_IND")
        recorder.wrote(shape, 98, 700, {500});
    }
    recorder.markerFinishes();
    recorder.makeDurable();
    recorder.close();
  }
  const Lines lines = t.withdraw(path, forged);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(startsWith(lines[1], kWithoutRecord + kByShape +
                                       "\\r\\nIndividus (INDIVIDU) : 4\\r\\n"))
      << lines[1];
  EXPECT_TRUE(everyRow(path) == AfterAnImport::beforeImport());
}

// A record cut after its first commit, its run since completed: it is said
// to be incomplete, never verified, and the take-back goes by the run's
// shape after saying why.
void cutRecord(RecordAgainstTheDatabase& t) {
  const std::string path = t.copyOf("importee.fdb", "base.fdb");
  const std::string whole = RecordAgainstTheDatabase::suiteRecord();
  const auto cut = t.computer("coupe", {whole});
  const fs::path copy = recordsOf(cut.dataHome) / fs::path(whole).filename();
  fs::resize_file(copy, firstCommitEnd(whole));
  const Lines verified = t.verify(path, cut);
  ASSERT_EQ(verified.size(), 1u);
  EXPECT_TRUE(startsWith(verified[0], kCannotVerify +
                                          "Le relevé de cette importation est "
                                          "incomplet : il ne nomme que "))
      << verified[0];
  const Lines lines = t.withdraw(path, cut);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(
      startsWith(lines[1], "confirm: Retirer une importation | " + kIncomplete))
      << lines[1];
  EXPECT_NE(lines[1].find(kByShape), std::string::npos);
  EXPECT_EQ(lines.back(), "status: Importation retirée.");
  EXPECT_TRUE(everyRow(path) == AfterAnImport::beforeImport());
}

// Entries named like records that are not: a record with one byte of its
// header changed, an empty file, a pipe, a folder. They are named, left
// exactly as they were, and nothing blocks.
void strangeEntriesInTheRecordFolder(RecordAgainstTheDatabase& t) {
  const std::string path = t.copyOf("importee.fdb", "base.fdb");
  const auto strange = t.computer("etrange");
  const fs::path folder = recordsOf(strange.dataHome);
  fs::copy_file(RecordAgainstTheDatabase::suiteRecord(),
                folder / "abime.releve");
  {
    std::fstream file(folder / "abime.releve",
                      std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(14);
    file.put('\x02');
  }
  std::ofstream(folder / "vide.releve");
  ASSERT_EQ(::mkfifo((folder / "tube.releve").c_str(), 0600), 0);
  fs::create_directory(folder / "dossier.releve");
  const Lines before = listing(folder);
  const std::string named =
      "\\r\\nFichiers du dossier des relevés qui n'ont pas pu être lus : "
      "abime.releve, dossier.releve, tube.releve, vide.releve";

  EXPECT_EQ(
      t.verify(path, strange),
      Lines{kCannotVerify +
            "Aucun relevé de cette importation sur cet ordinateur." + named});
  const Lines lines = t.withdraw(path, strange, "Annuler");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(startsWith(lines[1], kWithoutRecord + named + kByShape))
      << lines[1];
  EXPECT_EQ(listing(folder), before);
  EXPECT_TRUE(everyRow(path) == AfterAnImport::imported());
}

// Without a record, an event older than the run that the user moved onto
// one of its people is not the run's: the take-back is refused.
void movedOlderEventWithoutARecord(RecordAgainstTheDatabase& t) {
  const std::string path = t.copyOf("importee.fdb", "base.fdb");
  testdb::runScript(*open(path),
                    AfterAnImport::withKeys(
                        "UPDATE EVENEMENTS_IND SET EV_IND_KLE_FICHE={person} "
                        "WHERE EV_IND_CLEF=700;"));
  const Lines before = everyRow(path);
  const Lines lines = t.withdraw(path, t.computer("aucun"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "message: Retrait impossible\\r\\n1 ligne ajoutée ou modifiée "
            "depuis fait référence\\r\\naux lignes de cette importation "
            ":\\r\\nEVENEMENTS_IND EV_IND_CLEF=700");
  EXPECT_TRUE(everyRow(path) == before);
}

// Right after the import, a family event whose two family sources filled
// its one row in turn verifies with no difference.
void aCorrectImportVerifies(RecordAgainstTheDatabase& t) {
  const std::string path = t.copyOf("importee.fdb", "base.fdb");
  const Lines lines = t.verify(
      path, t.computer("ici", {RecordAgainstTheDatabase::suiteRecord()}));
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(startsWith(lines[0], "report: Importation vérifiée : "))
      << lines[0];
}

const RecordCase kCases[] = {
    {"TwoCopiesWithTheSameMarker", twoCopiesWithTheSameMarker},
    {"OlderCopyPutBackAndImportedAgain", olderCopyPutBackAndImportedAgain},
    {"RecordNamingOtherRows", recordNamingOtherRows},
    {"CutRecord", cutRecord},
    {"StrangeEntriesInTheRecordFolder", strangeEntriesInTheRecordFolder},
    {"MovedOlderEventWithoutARecord", movedOlderEventWithoutARecord},
    {"ACorrectImportVerifies", aCorrectImportVerifies},
};

TEST_P(RecordAgainstTheDatabase, ConfirmsOrRefusesIt) {
  std::get<0>(GetParam()).check(*this);
}

INSTANTIATE_TEST_SUITE_P(Withdrawal, RecordAgainstTheDatabase,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Route::Embedded,
                                                              Route::Server)),
                         testsupport::CaseName());

}  // namespace
