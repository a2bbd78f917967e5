#pragma once

// What the layer looks at itself in a database name that names a file of
// this machine (a plain path, not "host:path"): whether the client library
// may be given the path at all, and which file it named when a connection
// opened it.

#include <sys/types.h>

#include <optional>
#include <string>

namespace database {

// Whether the name is a path of this machine rather than "host:path",
// "host/port:path" or "inet://..." (a drive letter's colon counts as a path).
bool isPlainPath(const std::string& name);

// Refuses a plain path the client library must not see: it follows symbolic
// links without end on a loop of them, and mishandles names longer than the
// system allows; and an existing thing that is not a regular file (a folder,
// a device, a pipe) is no database. Throws Error with its cause (LinkLoop,
// NameTooLong, NotARegularFile). A path that does not exist (yet), or that
// this user may not look into, passes: the engine, or the server, says what
// it finds.
void checkPlainPath(const std::string& name);

// Which file a path names: its device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file a plain path names now; nothing for another kind of name or when
// this user cannot see the file.
std::optional<FileIdentity> identityOf(const std::string& name);

// What became of the file a connection opened, seen through its path.
enum class AttachedFile {
  Same,      // the path still names that file
  Deleted,   // the path names nothing any more
  Replaced,  // the path names another file
  Unknown,   // not a plain path, or not seen when connecting or now
};

AttachedFile compare(const std::optional<FileIdentity>& attached,
                     const std::string& name);

}  // namespace database
