#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Workspace.h"
#include "database/Connection.h"

namespace importing {

// "Aperçu de l'importation": what "Importer" would do with the selected
// folders, told before anything is written. It reads both databases and
// keeps nothing in either: no marker, no key taken from a generator, and
// the mapping rows that time a write on this destination rolled back. Refused
// as "Importer" is; its text goes to the report window.
void previewImport(Workspace& ws);

// What an import of `rows` rows holding `blobBytes` bytes of media would
// take, a row costing what was measured on the destination by its route.
struct ImportCost {
  std::int64_t rows = 0;
  std::int64_t blobBytes = 0;
};
double estimatedSeconds(const ImportCost& cost, double secondsPerRow);
// The bytes it would add to the destination's file.
std::int64_t estimatedBytes(const ImportCost& cost);

// "environ 40 s", "environ 3 min".
std::string aboutText(double seconds);

// The free bytes of the disk that holds a database this computer can see:
// a plain path, or one through a server of this computer; nothing for
// another computer's file.
std::optional<std::int64_t> freeBytesBeside(const std::string& databaseName);

}  // namespace importing
