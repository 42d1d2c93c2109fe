/*
 * Carries out file work on Windows through the C runtime's descriptor calls. Transfers report a
 * failure as -1 with the reason in errno, while OpenInPlace throws. A read or write at an offset
 * is a seek followed by a transfer on the descriptor's single file position, so two of them must
 * not overlap on one descriptor.
 */
#include "Output/FileCalls.h"

#include "CommandLine/TextEscape.h"
#include "CommandLine/ToolError.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace Kestrix {
namespace Capture {
namespace {

constexpr int TEMPORARY_ATTEMPTS = 100;

// Names reach the tool as UTF-8 (Qt's arguments); Windows' narrow file calls would read them in
// the ANSI code page.
std::filesystem::path PathOf(const std::string& name)
{
    return std::filesystem::u8path(name);
}

// The C runtime's calls take an unsigned count.
unsigned Count(std::size_t size)
{
    // _write and _read answer an int, so one call moves at most 2147483647 bytes. A larger request
    // comes back short, and the caller has to ask again for the rest.
    return static_cast<unsigned>(std::min<std::size_t>(size, INT32_MAX));
}

} // namespace

const char PATH_SEPARATORS[] = "/\\";

int FolderRefusal(const std::string&)
{
    return 0;
}

int CreateTemporary(const std::string& folder, std::string& name)
{
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
        char suffix[8];
        // Six digits and the terminator fill 7 of the 8 bytes: 47 becomes 00002F.
        std::snprintf(suffix, sizeof(suffix), "%06X", static_cast<unsigned>(random() & 0xFFFFFF));
        name = folder + "/" + TEMPORARY_PREFIX + suffix + TEMPORARY_SUFFIX;
        const int fd = ::_wopen(
            PathOf(name).c_str(), _O_RDWR | _O_BINARY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
        // Only a taken name is worth another draw; a missing folder would fail on each attempt
        // alike. After the last attempt errno still holds EEXIST for the caller's message.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

int OpenInPlace(const std::string& path, const std::atomic<bool>&)
{
    const int fd = ::_wopen(PathOf(path).c_str(), _O_WRONLY | _O_BINARY);
    if (fd < 0)
        throw RunError(EscapeText(path) + ": " + std::strerror(errno));
    return fd;
}

void UseBinaryStandardOutput()
{
    ::_setmode(_fileno(stdout), _O_BINARY);
}

bool WaitWritable(int, const std::atomic<bool>&, int&)
{
    return true;
}

std::int64_t WriteToStream(int fd, const std::uint8_t* data, std::size_t size)
{
    return ::_write(fd, data, Count(size));
}

std::int64_t WriteAtOffset(int fd, const std::uint8_t* data, std::size_t size, std::int64_t offset)
{
    if (::_lseeki64(fd, offset, SEEK_SET) < 0)
        return -1;
    return ::_write(fd, data, Count(size));
}

std::int64_t ReadAtOffset(int fd, std::uint8_t* data, std::size_t size, std::int64_t offset)
{
    if (::_lseeki64(fd, offset, SEEK_SET) < 0)
        return -1;
    return ::_read(fd, data, Count(size));
}

int Truncate(int fd, std::int64_t size)
{
    return ::_chsize_s(fd, size) == 0 ? 0 : -1;
}

int Sync(int fd)
{
    return ::_commit(fd);
}

void CloseFile(int fd)
{
    ::_close(fd);
}

} // namespace Capture
} // namespace Kestrix
