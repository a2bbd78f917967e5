#pragma once

// What an optimisation makes beside a database, made so that nobody who may
// not read the database can read it at any moment: each file and folder has
// the database's owner and group from its creation, while it is still empty,
// and never more permissions than the database gives.

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "files/Descriptor.h"

namespace rebuild {

using files::Descriptor;
using files::syncFolder;

// Whether this program may give a new file the owner and group of the
// database: it runs as root, or as the owner and a member of the group.
bool canGiveOwner(const struct stat& database);

// Creates `path`, which must not exist yet, empty, with the owner, group and
// read and write permissions of the database, and returns it open for
// writing. Throws std::system_error (EEXIST when it exists already); a file
// that could not take the database's owner is removed first.
Descriptor createLike(const std::filesystem::path& path,
                      const struct stat& database);

// Creates the folder `path` with the owner and group of the database. Only
// the owner may write in it; the group and the others may pass through it
// only where they may both read and write the database (a server that opens
// the database through them then reaches the files inside).
void createFolderLike(const std::filesystem::path& path,
                      const struct stat& database);

// Gives an existing file exactly the permission bits of the database, with
// the database's owner and group checked; false when they differ.
bool matchPermissions(int fd, const struct stat& database);

// The longest file name the file system of `folder` takes.
std::size_t longestName(const std::filesystem::path& folder);

}  // namespace rebuild
