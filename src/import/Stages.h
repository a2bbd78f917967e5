#pragma once

#include "import/RowCopy.h"

// The import stages, in the order the run calls them. Each reads the origin
// folder through the run's origin reader and appends to the destination
// folder through its destination writer.
namespace importing {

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

}  // namespace importing
