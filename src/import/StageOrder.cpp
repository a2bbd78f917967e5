/*
 * Lists a run's row copies as one flat vector, individuals first because later copies translate
 * their keys, with one media link copy per variant placed just before the name attachments.
 */
#include "import/Stages.h"

namespace importing {

std::vector<StageDefinition> readingStages(const FolderKeys& run) {
  std::vector<StageDefinition> stages = {
      individualsStage(run),
      multimediaStage(run),
      addressesStage(run),
      individualEventsStage(run),
      unionsStage(run),
      familyEventsStage(run),
      individualAssociationsStage(run),
      familyAssociationsStage(run),
      familySourcesStage(run),
      individualSourcesStage(run),
  };
  for (std::size_t i = 0; i < mediaLinkVariants(); ++i)
    stages.push_back(mediaLinkStage(run, i));
  stages.push_back(nameAttachmentsStage(run));
  return stages;
}

}  // namespace importing
