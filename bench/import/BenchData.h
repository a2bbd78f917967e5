#pragma once

#include <cstdint>
#include <string>

#include "TestDatabase.h"

// What the import benches share: the databases they import between, and the
// bare and floor loops they measure the import against.
namespace benchdata {

// The rows of folder 1 in every table a folder's copy writes to.
std::int64_t folderRows(const std::string& path);

// A database whose folder 1 holds `individuals` generated people.
void makeDatabase(const std::string& path, const testdb::Options& options,
                  int individuals, std::uint32_t seed = 1);

// A destination that already holds a tree in folder 2, with its index
// statistics computed as a restore (the optimisation command) leaves them,
// and forced writes on as in a genealogy database in use.
void makeDestination(const std::string& path, int existingIndividuals);

// A destination as a user has it: a new database with its one empty folder,
// its index statistics those its creation left (taken on empty tables), and
// forced writes on.
void makeNewDestination(const std::string& path);

// The bare loop: folder 1's rows copied through one prepared insert per
// table, keys moved clear of the destination's, no mapping, no status line.
// With `floor`, each row also pays what an import must add to it (a key
// procedure call and a mapping row where the import makes them), the least
// an import can cost. Returns the rows written; `tellTables` prints each
// table's time.
std::int64_t bareCopy(const std::string& originPath,
                      const std::string& destinationPath, bool floor = false,
                      bool tellTables = true);

}  // namespace benchdata
