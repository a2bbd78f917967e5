// The record of a run's rows: read back as written, what a cut or damaged
// file still tells, nothing kept of a run that never committed, and a record
// folder whose other entries are only ever read, when they are files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import/record/RunRecord.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using importing::Coverage;
using importing::MappingKind;
using importing::RecordHeader;
using importing::RowShape;
using importing::RunRecorder;
using Values = std::vector<std::optional<std::int32_t>>;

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
          1000,
          "Famille Dur\xe9",
          "Famille"};
}

const RowShape kPeople{"INDIVIDU",
                       "CLE_FICHE",
                       {{"CLE_PERE", MappingKind::Individual},
                        {"CLE_MERE", MappingKind::Individual}},
                       {{"KLE_DOSSIER", "1"}, {"ID_IMPORT_GEDCOM", "7"}},
                       "",
                       "ID_IMPORT_GEDCOM"};
const RowShape kSources{"SOURCES_RECORD",
                        "ID",
                        {{"DATA_ID", MappingKind::FamilyEvent}},
                        {{"KLE_DOSSIER", "1"}, {"TYPE_TABLE", "'F'"}},
                        "",
                        ""};
const RowShape kNames{
    "NOM_ATTACHEMENT",      "",    {{"ID_INDI", MappingKind::Individual}},
    {{"KLE_DOSSIER", "1"}}, "NOM", ""};

// Keys and references that go up and down, origins or none, texts or none.
void writeRows(RunRecorder& recorder) {
  const int people = recorder.shape(kPeople);
  const int sources = recorder.shape(kSources);
  const int names = recorder.shape(kNames);
  recorder.wrote(people, 10, 501, {502, std::nullopt});
  recorder.wrote(people, 3, 502, {std::nullopt, 2147483647});
  recorder.wrote(sources, std::nullopt, 40, {90});
  recorder.wrote(sources, -5, 40, {90});
  recorder.wroteKeyless(names, 10, {501}, std::string("DUR\xc9"));
  recorder.wroteKeyless(names, 3, {502}, std::nullopt);
}

TEST(RunRecord, ReadsBackWhatWasMadeDurableAndOnlyThat) {
  testsupport::TempDir dir(testsupport::Reach::Private);
  const fs::path folder = dir.path() / "releves";
  {
    RunRecorder recorder(folder.string());
    recorder.setHeader(header(7, "o.fdb dossier 1 dans dossier 1"));
    writeRows(recorder);
    // An import that merges: a person linked to one there, a null filled.
    recorder.merged({"INDIVIDU", 13, 110});
    recorder.filled(
        {"INDIVIDU", "CLE_FICHE", 110, "CLE_PERE", false, std::nullopt, "501"});
    recorder.makeDurable();
    recorder.wrote(recorder.shape(kPeople), 11, 503, {501, 502});
    recorder.merged({"INDIVIDU", 14, 111});
    recorder.filled({"EVENEMENTS_IND", "EV_IND_CLEF", 141, "EV_IND_VILLE", true,
                     std::nullopt, "Lyon"});
    recorder.rolledBack();  // never committed
    recorder.wrote(recorder.shape(kPeople), 12, 504, {501, 502});
    recorder.markerFinishes();
    recorder.makeDurable();
    recorder.close();
  }
  const auto files = recordFiles(folder);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::status(files[0]).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all,
            fs::perms::owner_all);
  const auto record = importing::readRecord(files[0]);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->header.markerKey, 7);
  EXPECT_EQ(record->header.finishedText, "o.fdb dossier 1 dans dossier 1");
  EXPECT_EQ(record->header.originFolderName, "Famille Dur\xe9");
  EXPECT_EQ(record->header.destinationFolderName, "Famille");
  EXPECT_EQ(record->shows.commits, 2);
  EXPECT_TRUE(record->shows.closed);
  EXPECT_TRUE(record->shows.finishedMarker);
  EXPECT_EQ(record->coverage(true), Coverage::Complete);
  ASSERT_EQ(record->sections.size(), 3u);
  const auto& people = record->sections[0];
  EXPECT_EQ(people.shape, kPeople);
  EXPECT_EQ(people.keys, (std::vector<std::int32_t>{501, 502, 504}));
  EXPECT_EQ(people.origins, (Values{10, 3, 12}));
  EXPECT_EQ(people.values,
            (Values{502, std::nullopt, std::nullopt, 2147483647, 501, 502}));
  const auto& sources = record->sections[1];
  EXPECT_EQ(sources.keys, (std::vector<std::int32_t>{40, 40}));
  EXPECT_EQ(sources.origins, (Values{std::nullopt, -5}));
  EXPECT_EQ(sources.values, (Values{90, 90}));
  const auto& names = record->sections[2];
  EXPECT_TRUE(names.keys.empty());
  EXPECT_EQ(names.values, (Values{501, 502}));
  EXPECT_EQ(names.texts, (std::vector<std::optional<std::string>>{
                             std::string("DUR\xc9"), std::nullopt}));
  EXPECT_EQ(record->merged,
            (std::vector<importing::MergedRow>{{"INDIVIDU", 13, 110}}));
  EXPECT_EQ(record->fills, (std::vector<importing::FilledValue>{
                               {"INDIVIDU", "CLE_FICHE", 110, "CLE_PERE", false,
                                std::nullopt, "501"}}));
  EXPECT_EQ(
      record->rowsPerTable(),
      (std::vector<std::pair<std::string, std::int64_t>>{
          {"INDIVIDU", 3}, {"SOURCES_RECORD", 2}, {"NOM_ATTACHEMENT", 2}}));
}

// Cut at every length, or one byte changed: what was whole before stays,
// nothing is read from the part cut short, and what is missing is said.
TEST(RunRecord, ACutOrDamagedRecordSaysWhatItLacks) {
  testsupport::TempDir dir(testsupport::Reach::Private);
  const fs::path folder = dir.path() / "releves";
  std::uintmax_t headerEnd = 0, firstCommit = 0, secondCommit = 0;
  {
    RunRecorder recorder(folder.string());
    recorder.setHeader(header(7, "t"));
    headerEnd = fs::file_size(recorder.file());
    writeRows(recorder);
    recorder.makeDurable();
    firstCommit = fs::file_size(recorder.file());
    const int events = recorder.shape({"EVENEMENTS_IND",
                                       "EV_IND_CLEF",
                                       {},
                                       {{"EV_IND_KLE_DOSSIER", "1"}},
                                       "",
                                       ""});
    for (int i = 0; i < 50; ++i) recorder.wrote(events, i, 1000 + i, {});
    recorder.markerFinishes();
    recorder.makeDurable();
    secondCommit = fs::file_size(recorder.file());
    recorder.close();
  }
  const std::string whole = recordFiles(folder).front();
  const std::uintmax_t size = fs::file_size(whole);
  const std::string cut = (dir.path() / "cut.releve").string();
  for (std::uintmax_t length = 0; length <= size; ++length) {
    fs::copy_file(whole, cut, fs::copy_options::overwrite_existing);
    fs::resize_file(cut, length);
    const auto record = importing::readRecord(cut);
    ASSERT_EQ(record.has_value(), length >= headerEnd) << length;
    if (!record) continue;
    const int commits = length >= secondCommit  ? 2
                        : length >= firstCommit ? 1
                                                : 0;
    EXPECT_EQ(record->shows.commits, commits) << length;
    EXPECT_FALSE(record->shows.damaged) << length;
    EXPECT_EQ(record->rowsPerTable().size(), commits == 2 ? 4u : commits * 3u)
        << length;
    // A run whose marker says it finished: whole only with every commit.
    EXPECT_EQ(record->coverage(true), length == size ? Coverage::Complete
                                      : commits == 2 ? Coverage::Interrupted
                                                     : Coverage::Incomplete)
        << length;
    // One still going when it stopped: interrupted, unless nothing.
    EXPECT_EQ(record->coverage(false), length == size ? Coverage::Complete
                                       : commits > 0  ? Coverage::Interrupted
                                                      : Coverage::Incomplete)
        << length;
  }
  // A byte changed in the first commit's rows: the chunks after it are not
  // believed, and the record says it is damaged.
  fs::copy_file(whole, cut, fs::copy_options::overwrite_existing);
  {
    std::fstream file(cut, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(firstCommit - 2));
    file.put('\x7f');
  }
  const auto damaged = importing::readRecord(cut);
  ASSERT_TRUE(damaged);
  EXPECT_TRUE(damaged->shows.damaged);
  EXPECT_EQ(damaged->shows.commits, 0);
  EXPECT_EQ(damaged->coverage(false), Coverage::Incomplete);
}

// A run that never reached a commit keeps no record, whether or not its
// marker had a key.
TEST(RunRecord, NothingIsKeptOfARunThatNeverCommitted) {
  testsupport::TempDir dir(testsupport::Reach::Private);
  const fs::path folder = dir.path() / "releves";
  { RunRecorder recorder(folder.string()); }
  {
    RunRecorder recorder(folder.string());
    recorder.setHeader(header(7, "t"));
    recorder.wrote(recorder.shape(kPeople), 1, 2, {std::nullopt, 3});
    EXPECT_FALSE(recorder.keepReport({"Importation interrompue."}));
  }
  EXPECT_TRUE(recordFiles(folder).empty());
}

// The report shown at a run's end is kept beside its record, private, and
// read back line by line; what stands where a report would be and is not a
// file (a pipe) is not one, and does not block the reading.
TEST(RunRecord, TheReportOfARunIsKeptBesideItsRecord) {
  testsupport::TempDir dir(testsupport::Reach::Private);
  const fs::path folder = dir.path() / "releves";
  const std::vector<std::string> lines = {"Individus (INDIVIDU) : 3 copiés", "",
                                          "Importation terminée.",
                                          "Durée : 1,0 s"};
  std::string file;
  {
    RunRecorder recorder(folder.string());
    recorder.setHeader(header(7, "t"));
    writeRows(recorder);
    recorder.makeDurable();
    recorder.close();
    EXPECT_TRUE(recorder.keepReport(lines));
    // Written once: a second report never replaces the first.
    EXPECT_FALSE(recorder.keepReport({"autre"}));
    file = recorder.file();
  }
  const fs::path report = importing::keptReportFile(file);
  EXPECT_EQ(report.parent_path(), folder);
  EXPECT_EQ(fs::status(report).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(importing::readKeptReport(file), lines);
  // The folder's records are still only the record.
  EXPECT_EQ(importing::scanRecordFolder(folder.string()).records.size(), 1u);

  const fs::path other = folder / "importation-1-2-3.releve";
  ASSERT_EQ(::mkfifo(importing::keptReportFile(other.string()).c_str(), 0600),
            0);
  EXPECT_FALSE(importing::readKeptReport(other.string()));
}

// The record folder is the user's: every entry named like a record that is
// not one this program can read is named and left exactly as it was; a pipe
// does not block the reading, a link is not followed; the folder keeps the
// mode it had.
TEST(RunRecord, EntriesOfTheFolderThatAreNotRecordsAreOnlyNamed) {
  testsupport::TempDir dir(testsupport::Reach::Private);
  const fs::path folder = dir.path() / "releves";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all |
                              fs::perms::others_all | fs::perms::sticky_bit);
  std::string genuine;
  {
    RunRecorder recorder(folder.string());
    recorder.setHeader(header(7, "o.fdb dossier 1 dans dossier 1"));
    writeRows(recorder);
    recorder.makeDurable();
    recorder.close();
    genuine = recorder.file();
  }
  std::ofstream(folder / "vide.releve");
  std::ofstream(folder / "autre.txt") << "pas un relevé";
  fs::create_directory(folder / "dossier.releve");
  ASSERT_EQ(::mkfifo((folder / "tube.releve").c_str(), 0600), 0);
  fs::create_symlink(genuine, folder / "lien.releve");
  fs::create_symlink(folder / "boucle.releve", folder / "boucle.releve");
  // A genuine record with one byte of its header changed.
  fs::copy_file(genuine, folder / "abime.releve");
  {
    std::fstream file(folder / "abime.releve",
                      std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(15);
    file.put('\x01');
  }
  // A large file that is not a record: its first bytes tell.
  {
    std::ofstream big(folder / "gros.releve", std::ios::binary);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 16; ++i) big << block;
  }
  const auto listing = [&folder] {
    std::vector<std::string> all;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const auto status = fs::symlink_status(entry.path());
      all.push_back(entry.path().filename().string() + " " +
                    std::to_string(static_cast<int>(status.type())) + " " +
                    (status.type() == fs::file_type::regular
                         ? std::to_string(fs::file_size(entry.path()))
                         : ""));
    }
    std::sort(all.begin(), all.end());
    return all;
  };
  const auto before = listing();

  const importing::RecordFolder scanned =
      importing::scanRecordFolder(folder.string());
  ASSERT_EQ(scanned.records.size(), 1u);
  EXPECT_EQ(scanned.records[0].file, genuine);
  EXPECT_EQ(scanned.unreadable,
            (std::vector<std::string>{
                "abime.releve", "boucle.releve", "dossier.releve",
                "gros.releve", "lien.releve", "tube.releve", "vide.releve"}));
  EXPECT_FALSE(importing::readRecord((folder / "tube.releve").string()));
  EXPECT_FALSE(importing::readRecord((folder / "lien.releve").string()));
  EXPECT_EQ(
      importing::recordsOfRun(scanned, 7, "o.fdb dossier 1 dans dossier 1")
          .size(),
      1u);
  EXPECT_TRUE(
      importing::recordsOfRun(scanned, 8, "o.fdb dossier 1 dans dossier 1")
          .empty());
  EXPECT_TRUE(importing::recordsOfRun(scanned, 7, "autre").empty());

  // A new run writes beside them and changes nothing of theirs.
  {
    RunRecorder recorder(folder.string());
    recorder.setHeader(header(8, "t"));
    recorder.makeDurable();
    std::filesystem::remove(recorder.file());  // the test's, not theirs
  }
  EXPECT_EQ(listing(), before);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::mask,
            fs::perms::owner_all | fs::perms::group_all |
                fs::perms::others_all | fs::perms::sticky_bit);
}

// A file where the record folder should be is named as what is in the way.
TEST(RunRecord, AFileInPlaceOfTheFolderIsSaid) {
  testsupport::TempDir dir(testsupport::Reach::Private);
  const fs::path folder = dir.path() / "releves";
  std::ofstream(folder) << "un fichier";
  try {
    RunRecorder recorder(folder.string());
    FAIL() << "a record was made in a file";
  } catch (const importing::RecordError& error) {
    EXPECT_NE(std::string(error.what())
                  .find("un fichier occupe la place d'un dossier du chemin"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
