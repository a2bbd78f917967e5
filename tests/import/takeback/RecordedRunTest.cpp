// A record names only what this program writes: anything else in a file of
// the record folder (edited, or made by another program) never reaches a
// statement of a take-back or a verification.

#include <gtest/gtest.h>

#include <string>

#include "import/copy/StageDefinition.h"
#include "import/stages/Stages.h"
#include "import/takeback/RecordedRun.h"

namespace {

using importing::FilledValue;
using importing::RunRecord;

// A record of a run into folder 1, marker 7, with the rows of every copy.
RunRecord recordOfEveryCopy() {
  RunRecord record;
  record.header.markerKey = 7;
  record.header.originFolder = 2;
  record.header.destinationFolder = 1;
  const importing::FolderKeys keys{2, 1};
  for (const importing::StageDefinition& copy : importing::rowCopies(keys))
    record.sections.push_back(
        {importing::rowShape(copy, keys, 7), {}, {}, {}, {}});
  record.merged.push_back({"INDIVIDU", 10, 110});
  record.fills.push_back(
      {"INDIVIDU", "CLE_FICHE", 110, "CLE_PERE", false, std::nullopt, "501"});
  return record;
}

TEST(RecordedRun, AcceptsOnlyWhatThisProgramWrites) {
  EXPECT_TRUE(importing::knownToThisProgram(recordOfEveryCopy()));
  struct Case {
    const char* name;
    void (*change)(RunRecord&);
  };
  const Case cases[] = {
      {"a column of another program",
       [](RunRecord& r) {
         r.sections[0].shape.references[0].column = "CLE_PERE=0 or 1";
       }},
      {"a literal of another run",
       [](RunRecord& r) {
         r.sections[0].shape.literals[0].second = "1 or 1=1";
       }},
      {"a table this program never writes",
       [](RunRecord& r) { r.sections[0].shape.table = "RDB$USERS"; }},
      {"a fill of a column never filled",
       [](RunRecord& r) { r.fills[0].column = "NOM"; }},
      {"a fill keyed by another column",
       [](RunRecord& r) { r.fills[0].keyColumn = "KLE_DOSSIER"; }},
      {"an integer fill that is no integer",
       [](RunRecord& r) { r.fills[0].after = "1; delete from INDIVIDU"; }},
      {"a fill of a value that was not null",
       [](RunRecord& r) { r.fills[0].before = "12"; }},
      {"a merged row of no table",
       [](RunRecord& r) { r.merged[0].table = "T_TAGS"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunRecord record = recordOfEveryCopy();
    c.change(record);
    EXPECT_FALSE(importing::knownToThisProgram(record));
  }
}

}  // namespace
