#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "import/copy/RowCopy.h"

// The import stages: one ordered table of them drives the run, the progress
// bar's whole, the report, and what a take-back knows of the rows each stage
// writes. Adding a stage is one entry of that table.
namespace importing {

// Why the report says a row was left out, when a filter says so.
inline constexpr std::string_view kUnionNotCopied = "union non copiée";
inline constexpr std::string_view kFamilyEventNotCopied =
    "événement familial non copié";

// What the user reads when the destination has no tag refresh.
inline constexpr const char* kTagRefreshMissing =
    "Procédure PROC_MAJ_TAGS absente de la nouvelle base.\r\n"
    "Présente à partir de la version de base 5.055 seulement.";

// What the user reads when another program keeps the tags locked.
inline constexpr const char* kTagRefreshLocked =
    "Procédure PROC_MAJ_TAGS non exécutée : la base de destination est "
    "verrouillée par une autre connexion.\r\nLes étiquettes seront mises à "
    "jour par la prochaine importation.";

// One stage of the run, and how the run treats it.
struct Stage {
  // Its row copies, in order (none for the tag refresh).
  std::vector<StageDefinition> copies = {};
  // Work of its own once the copies are done.
  std::function<void(RunContext&)> work = {};
  // A guarded stage: a failure its message describes shows the message and
  // the run goes on. Null: any failure ends the run.
  const char* failureMessage = nullptr;
  // The destination commits (retaining) right after it, also after its
  // message.
  bool commitAfter = false;
  // Before it the copy is over: the origin is no longer read, and the
  // mappings are emptied and committed.
  bool closesCopy = false;
};

// The stages of a run into `keys`, in order.
std::vector<Stage> importStages(const FolderKeys& keys);

// Every row copy of the run, in the order the run makes them.
std::vector<StageDefinition> rowCopies(const std::vector<Stage>& stages);
std::vector<StageDefinition> rowCopies(const FolderKeys& keys);

// The tables the run writes, in stage order, each once: the lines of the
// report and of a take-back's confirmation.
std::vector<std::string_view> writtenTables(
    const std::vector<StageDefinition>& copies);

// Each stage's row copies as data: what they read, write and count.
StageDefinition individualsStage(const FolderKeys& run);
StageDefinition multimediaStage(const FolderKeys& run);
StageDefinition addressesStage(const FolderKeys& run);
StageDefinition individualEventsStage(const FolderKeys& run);
StageDefinition unionsStage(const FolderKeys& run);
StageDefinition familyEventsStage(const FolderKeys& run);
StageDefinition individualAssociationsStage(const FolderKeys& run);
StageDefinition familyAssociationsStage(const FolderKeys& run);
StageDefinition familySourcesStage(const FolderKeys& run);
StageDefinition individualSourcesStage(const FolderKeys& run);
std::vector<StageDefinition> mediaLinkStages(const FolderKeys& run);
StageDefinition nameAttachmentsStage(const FolderKeys& run);

// The destination's tag refresh, after the copy, on a fresh snapshot and
// tried again while another writer of the tags is in the way; LockConflict
// once the lock wait is over.
void refreshTags(RunContext& run);

}  // namespace importing
