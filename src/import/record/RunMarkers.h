#pragma once

// The import markers (T_IMPORT_GEDCOM): what a run writes there, how the runs
// of a folder are found again, and which origin a finished run came from.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/Connection.h"

namespace importing {

// A marker whose run has not reached its completion reads this way, as
// ISO8859_1 bytes; the completion writes the marker's own text in its place.
// The destination folder comes first, so that a marker cut to its column's
// width still says which folder holds the unfinished run.
std::string unfinishedPrefix(const std::string& destinationFolder);

// What the marker of an import that merges says after the origin folder's
// key (ISO8859_1): such a run changed rows it did not write (it filled
// their nulls) and hung rows on them, which only its record can take back.
std::string mergedMark();

// One run that wrote into a destination folder, as its marker tells.
struct RunMarker {
  int key = 0;       // IG_ID, carried by the run's individuals and media
  std::string text;  // IG_PATH as stored (ISO8859_1)
  bool finished = false;
  // A finished run's origin: the database name as the user typed it (UTF-8)
  // and the origin folder's key.
  std::string originDatabase;
  std::string originFolder;
  // The run merged its people with those the folder held.
  bool merged = false;
  // How many individuals of the run are still in the folder, and whether
  // they or multimedia rows of the run are.
  std::int64_t individuals = 0;
  bool holdsRows = false;
};

// The runs of this program that wrote into the folder, finished or not,
// newest first (by marker key). Markers of other programs (the genealogy
// application's own GEDCOM imports) are not among them.
std::vector<RunMarker> runsInFolder(database::Connection& destination,
                                    int folder);

// The name of a folder (ISO8859_1), empty when there is none: for the
// records and the list of runs, which tell folders by name.
std::string folderName(database::Connection& connection, int folder);

// A database name reduced to what it names: the same file gives the same
// text whatever the spelling. A file of this machine (a plain path, or one
// through "localhost", "127.0.0.1" or this machine's own name) by its
// canonical path when it exists here; a file of another server by the
// server's name and the path with "." and ".." resolved. A port is not part
// of it.
std::string databaseIdentity(std::string_view name);

// Holds a lock on the marker row until the transaction ends: while a run
// goes on, no take-back elsewhere can remove what it is writing.
void holdMarker(database::Connection& destination, int markerKey);

}  // namespace importing
