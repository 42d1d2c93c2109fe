#include "Output/FilePlacement.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kestrix {
namespace Capture {

int PlaceWithoutReplacing(const std::string& from, const std::string& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Some filesystems (older overlayfs, NFS, FUSE) do not know the flag.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
#endif
    // A hard link cannot replace anything either.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EMLINK)
        return errno;
    // Nor hard links (FAT, some shares): claim the name by an exclusive create, then rename
    // over the claim, which is ours.
    const int claim = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (claim < 0)
        return errno;
    ::close(claim);
    if (::rename(from.c_str(), to.c_str()) == 0)
        return 0;
    const int error = errno;
    ::unlink(to.c_str());
    return error;
}

int PlaceReplacing(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int MayReplace(const std::string& path)
{
    return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

void TakeOverAttributes(int fd, const std::string& replaced)
{
    struct stat existing {};
    if (::stat(replaced.c_str(), &existing) != 0)
        return;
    // Owner first: a change of owner clears the set-user-ID and set-group-ID bits. Another
    // user's ownership is root's to give; a group of our own may be kept by anybody.
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
    (void)::fchmod(fd, existing.st_mode & 07777);
}

} // namespace Capture
} // namespace Kestrix
