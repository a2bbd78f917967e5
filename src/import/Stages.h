#pragma once

#include <cstddef>
#include <vector>

#include "import/RowCopy.h"

// The import stages, in the order the run calls them. Each reads the origin
// folder through the run's origin reader and appends to the destination
// folder through its destination writer.
namespace importing {

// Why the report says a row was left out, when a filter says so.
inline constexpr std::string_view kUnionNotCopied = "union non copiée";
inline constexpr std::string_view kFamilyEventNotCopied =
    "événement familial non copié";

// What the user reads when the destination has no tag refresh.
inline constexpr const char* kTagRefreshMissing =
    "Procédure PROC_MAJ_TAGS absente de la nouvelle base.\r\n"
    "Présente à partir de la version de base 5.055 seulement.";

void importIndividuals(RunContext& run);  // then the parent keys
void importMultimedia(RunContext& run);
void importAddresses(RunContext& run);
void importIndividualEvents(RunContext& run);
void importUnions(RunContext& run);
void importFamilyEvents(RunContext& run);
void importIndividualAssociations(RunContext& run);
void importFamilyAssociations(RunContext& run);
void importSources(RunContext& run);     // family, then individual
void importMediaLinks(RunContext& run);  // the four variants
void importNameAttachments(RunContext& run);
void refreshTags(RunContext& run);

// Each stage as data: what it reads, writes and counts.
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
std::size_t mediaLinkVariants();
StageDefinition mediaLinkStage(const FolderKeys& run, std::size_t variant);
StageDefinition nameAttachmentsStage(const FolderKeys& run);

// Every stage that reads the origin, in the order the run reads them.
std::vector<StageDefinition> readingStages(const FolderKeys& run);

}  // namespace importing
