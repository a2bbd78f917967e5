/*
 * Creates files and folders that carry the owner, group and permissions of a given database, whose
 * stat the caller supplies. Creation starts with narrow permissions, hands the new item to the
 * database's owner, and sets the final mode last. When a step after creation fails, the item is
 * removed again and the error thrown as std::system_error.
 */
#include "rebuild/LikeDatabase.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace rebuild {
namespace {

[[noreturn]] void raise(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The effective group is tested by itself because getgroups may leave it out of its list.
bool inGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  return false;
}

bool sameOwner(const struct stat& a, const struct stat& b) {
  return a.st_uid == b.st_uid && a.st_gid == b.st_gid;
}

}  // namespace

bool canGiveOwner(const struct stat& database) {
  const uid_t user = ::geteuid();
  return user == 0 || (user == database.st_uid && inGroup(database.st_gid));
}

Descriptor createLike(const std::filesystem::path& path,
                      const struct stat& database) {
  // The umask may only narrow the permissions further.
  Descriptor fd(::open(path.c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       database.st_mode & 0666));
  if (!fd) raise(path.string());
  // matchPermissions can return false with no call having failed; a zero errno then becomes EPERM
  // below.
  errno = 0;
  struct stat made {};
  if (::fstat(fd.get(), &made) != 0 ||
      (!sameOwner(made, database) &&
       ::fchown(fd.get(), database.st_uid, database.st_gid) != 0) ||
      !matchPermissions(fd.get(), database)) {
    const int error = errno ? errno : EPERM;
    ::unlink(path.c_str());
    // unlink may have changed errno, which raise reads.
    errno = error;
    raise(path.string());
  }
  return fd;
}

void createFolderLike(const std::filesystem::path& path,
                      const struct stat& database) {
  // Made for the owner alone, then opened to the group and the others where
  // they may use the database.
  if (::mkdir(path.c_str(), 0700) != 0) raise(path.string());
  mode_t mode = 0700;
  // Both bits are needed: 0660 gives a folder of 0710, while 0640 leaves it at 0700.
  if ((database.st_mode & 060) == 060) mode |= 010;
  if ((database.st_mode & 006) == 006) mode |= 001;
  struct stat made {};
  if (::lstat(path.c_str(), &made) != 0 ||
      (!sameOwner(made, database) &&
       ::chown(path.c_str(), database.st_uid, database.st_gid) != 0) ||
      ::chmod(path.c_str(), mode) != 0) {
    const int error = errno;
    ::rmdir(path.c_str());
    errno = error;
    raise(path.string());
  }
}

bool matchPermissions(int fd, const struct stat& database) {
  struct stat now {};
  // fchmod ignores the umask, so bits it removed at creation come back here; the mode is read back
  // because the system may drop set-ID bits silently.
  if (::fchmod(fd, database.st_mode & 07777) != 0 || ::fstat(fd, &now) != 0)
    return false;
  return sameOwner(now, database) &&
         (now.st_mode & 07777) == (database.st_mode & 07777);
}

std::size_t longestName(const std::filesystem::path& folder) {
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 for no limit as well as for a failure; both fall back to 255.
  return longest > 0 ? static_cast<std::size_t>(longest) : 255;
}

}  // namespace rebuild
