/*
 * Decides whether a database name is a path on this machine and asks the system about the file
 * behind it. One check refuses paths by throwing; the other two functions pair up: an identity
 * taken at one moment is later compared with what the path names then. Nothing is kept between
 * calls.
 */
#include "database/LocalFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "database/Error.h"

namespace database {

// A colon at index 2 or later marks a server name: "C:/a.fdb" has it at 1 and is a path,
// "srv:/a.fdb" at 3 and is not.
bool isPlainPath(const std::string& name) {
  const std::size_t colon = name.find(':');
  return colon == std::string::npos || colon < 2;
}

void checkPlainPath(const std::string& name) {
  if (!isPlainPath(name)) return;
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) {
    // Saved at once, because building the message may change errno.
    const int error = errno;
    if (error == ELOOP)
      throw Error("\"" + name + "\": " + std::strerror(error), Cause::LinkLoop);
    if (error == ENAMETOOLONG)
      throw Error("\"" + name + "\": " + std::strerror(error),
                  Cause::NameTooLong);
    return;
  }
  if (!S_ISREG(info.st_mode))
    throw Error("\"" + name + "\": " +
                    (S_ISDIR(info.st_mode) ? std::strerror(EISDIR)
                                           : "Not a regular file"),
                Cause::NotARegularFile);
}

std::optional<FileIdentity> identityOf(const std::string& name) {
  struct stat info {};
  if (!isPlainPath(name) || ::stat(name.c_str(), &info) != 0)
    return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

AttachedFile compare(const std::optional<FileIdentity>& attached,
                     const std::string& name) {
  if (!attached) return AttachedFile::Unknown;
  struct stat info {};
  // stat follows links, so a link pointed at another file gives Replaced.
  if (::stat(name.c_str(), &info) != 0)
    return errno == ENOENT || errno == ENOTDIR ? AttachedFile::Deleted
                                               : AttachedFile::Unknown;
  return FileIdentity{info.st_dev, info.st_ino} == *attached
             ? AttachedFile::Same
             : AttachedFile::Replaced;
}

}  // namespace database
