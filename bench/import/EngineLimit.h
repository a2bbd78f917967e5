#pragma once

#include <string>
#include <utility>
#include <vector>

// The engine's own limit for the work of an import: the origin folder's rows
// staged into the destination database beforehand, then written again by
// statements that run on the server alone (for each staged row the key
// procedure, the insert and the mapping row, in the run's stage order), with
// no client call per row.
namespace enginelimit {

// Copies folder 1 of the origin into folder `stagingFolder` of the
// destination, keys and the references between them moved by a large
// offset so that they collide with nothing the destination holds. The
// destination's family-source trigger is kept off meanwhile: the staged
// family sources are the origin's own. Not part of any measure.
void stageFolder(const std::string& originPath,
                 const std::string& destinationPath, int stagingFolder);

// Writes the staged rows into folder `targetFolder` as an import would (a
// marker row, new keys, references translated through TQ_CONSANG, the
// parent keys updated, the mapping table emptied, the tags refreshed) and
// commits. Returns the seconds each table's statements took, in order
// (a table written by two stages in a row counted once).
std::vector<std::pair<std::string, double>> copyOnServer(
    const std::string& destinationPath, int stagingFolder, int targetFolder);

}  // namespace enginelimit
