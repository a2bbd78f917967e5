/*
 * Assembles the ordered list of stages from the definitions made by the other functions, and
 * derives two flat views from it: the row copies and the tables they write. Each stage carries its
 * copies or its own work, with flags for commits and failures that whoever runs the list applies.
 */
#include <algorithm>

#include "core/HeldMeans.h"
#include "database/Error.h"
#include "import/stages/Stages.h"

namespace importing {

std::vector<Stage> importStages(const FolderKeys& keys) {
  // The order follows the keys: a stage can only translate keys mapped before it. Individuals come
  // first because addresses, links and name attachments refer to them, and sources precede the
  // media links that point to them.
  std::vector<Stage> stages = {
      {.copies = {individualsStage(keys)}},
      {.copies = {multimediaStage(keys)}},
      {.copies = {addressesStage(keys)}},
      {.copies = {individualEventsStage(keys)}},
      {.copies = {unionsStage(keys)}},
      {.copies = {familyEventsStage(keys)}},
      {.copies = {individualAssociationsStage(keys)}},
      // The run's first commit: everything so far is kept together.
      {.copies = {familyAssociationsStage(keys)}, .commitAfter = true},
      // What an older origin may lack, each with its message.
      {.copies = {familySourcesStage(keys), individualSourcesStage(keys)},
       .failureMessage = "Table SOURCES_RECORD non transférée,\r\n"
                         "vérifier les sources après importation.",
       .commitAfter = true},
      {.copies = mediaLinkStages(keys),
       .failureMessage = "Table MEDIA_POINTEURS absente,\r\n"
                         "vérifier les médias après importation.",
       .commitAfter = true},
      {.copies = {nameAttachmentsStage(keys)},
       .failureMessage = "Table NOM_ATTACHEMENT absente ou vide."},
      {.work =
           [](RunContext& run) {
             // Another writer of the tags that never lets go leaves them to
             // the next refresh: the copy itself is whole.
             try {
               // refreshTags already retries until the lock wait is over, so a LockConflict
               // arriving here is final. Other errors pass through and fall under this stage's
               // failureMessage.
               refreshTags(run);
             } catch (const database::LockConflict& error) {
               // Recorded before the message box opens, so the summary has it whatever happens
               // while the box waits.
               run.summary.stageFailed(kTagRefreshLocked, error.what());
               DefaultCursor reading(run.report);
               run.report.messageBox(kTagRefreshLocked);
             }
           },
       .failureMessage = kTagRefreshMissing,
       .closesCopy = true},
  };
  return stages;
}

// Stages without copies, such as the tag refresh, add nothing. The callbacks in the individuals
// definition share their list of parents through a shared_ptr, so a copied definition is not
// independent of its original.
std::vector<StageDefinition> rowCopies(const std::vector<Stage>& stages) {
  std::vector<StageDefinition> copies;
  for (const Stage& stage : stages)
    copies.insert(copies.end(), stage.copies.begin(), stage.copies.end());
  return copies;
}

std::vector<StageDefinition> rowCopies(const FolderKeys& keys) {
  return rowCopies(importStages(keys));
}

std::vector<std::string_view> writtenTables(
    const std::vector<StageDefinition>& copies) {
  // The two source copies and the four media link copies each give a single table here.
  std::vector<std::string_view> tables;
  for (const StageDefinition& copy : copies)
    if (std::find(tables.begin(), tables.end(), copy.table) == tables.end())
      tables.push_back(copy.table);
  return tables;
}

}  // namespace importing
