#include "Output/FilePlacement.h"

#include <cerrno>
#include <filesystem>

#include <io.h>
#include <windows.h>

namespace Kestrix {
namespace Capture {
namespace {

std::wstring Wide(const std::string& name)
{
    return std::filesystem::u8path(name).wstring();
}

int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

} // namespace

int PlaceWithoutReplacing(const std::string& from, const std::string& to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails on any file at the name.
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : ErrnoOf(GetLastError());
}

int PlaceReplacing(const std::string& from, const std::string& to)
{
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        ? 0
        : ErrnoOf(GetLastError());
}

int MayReplace(const std::string& path)
{
    // A read-only file is refused as opening it for writing would refuse it.
    return ::_waccess(Wide(path).c_str(), 2) == 0 ? 0 : errno;
}

void TakeOverAttributes(int, const std::string&)
{
    // The new file inherits the folder's ACL, as a file ffmpeg writes anew does.
}

} // namespace Capture
} // namespace Kestrix
