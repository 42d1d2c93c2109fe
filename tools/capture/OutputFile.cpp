/*
 * Sends a command's output to its destination with POSIX calls. A regular file grows in a
 * temporary file beside the target, which Commit renames over it; other outputs are written
 * directly, with a poll before each write so that an interrupt can end the wait. Constructor, Open
 * and Commit throw RunError, while Write and Seek answer a failure value and leave the reason in
 * error. The running position is a member handed to pwrite, so WriteAt and ReadAt do not disturb
 * it.
 */
#include "OutputFile.h"

#include "Interrupt.h"
#include "ToolError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kestrix {
namespace Capture {
namespace {

// How often a wait for a FIFO's reader or a full pipe looks at the interrupt flag.
constexpr int POLL_MS = 50;
// After an interrupt a reader that takes nothing for this long is given up.
constexpr std::chrono::seconds READER_GRACE{2};
constexpr char TEMPORARY_SUFFIX[] = ".part";

std::string Folder(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // The root keeps its slash: "/a.mkv" gives "/", not an empty name.
    return slash == 0 ? "/" : file.substr(0, slash);
}

std::string LeafName(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

mode_t NewFileMode()
{
    // umask can only be read by setting it; the tool creates no file meanwhile.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A mask of 022 gives 0644. mkostemps creates its file as 0600, so without this the finished
    // recording would be readable by its owner alone.
    return 0666 & ~mask;
}

} // namespace

OutputFile::OutputFile(std::string pathValue, bool overwrite) : path(std::move(pathValue)), target(path)
{
    if (IsStandardOutput())
        return;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // stat follows links, so ENOENT covers a link that points nowhere as well as a free name.
        // Anything else, such as a folder that may not be searched, ends here.
        if (errno != ENOENT)
            throw RunError(path + ": " + std::strerror(errno));
        // Refused before any device is opened rather than once the first frame is in.
        if (::access(Folder(path).c_str(), W_OK | X_OK) != 0)
            throw RunError(path + ": cannot write in " + Folder(path) + " (" + std::strerror(errno) + ")");
        regular = true;
        // A dangling link is written through to where it points.
        char resolved[PATH_MAX];
        // readlink adds no terminator, so one byte is held back for it. On a name that is no link
        // it answers -1, and target stays equal to path.
        const ssize_t length = ::readlink(path.c_str(), resolved, sizeof(resolved) - 1);
        if (length > 0) {
            resolved[length] = '\0';
            target = resolved[0] == '/' ? std::string(resolved) : Folder(path) + "/" + resolved;
        }
        return;
    }
    if (S_ISDIR(info.st_mode))
        throw RunError(path + ": is a folder, not a file");
    if (S_ISREG(info.st_mode)) {
        if (!overwrite)
            throw RunError(path + ": the file exists (-y replaces it)");
        regular = true;
        // Renaming over a link would replace the link; replace the file it names instead.
        char* resolved = ::realpath(path.c_str(), nullptr);
        // realpath allocates the buffer here and it is freed below. If it fails, target stays
        // equal to path.
        if (resolved != nullptr) {
            target = resolved;
            std::free(resolved);
        }
    }
    // A FIFO, a device or a socket is written in place: nothing of it can be lost.
}

OutputFile::~OutputFile()
{
    // Commit leaves temporary set, so committed is what keeps Discard from running after it.
    if (!committed)
        Discard();
    // Standard output belongs to the process and stays open.
    if (fd >= 0 && fd != STDOUT_FILENO)
        ::close(fd);
}

std::string OutputFile::Extension() const
{
    const std::string leaf = LeafName(path);
    const std::size_t dot = leaf.rfind('.');
    // Neither "name" nor ".mkv" has an extension; "A.MKV" gives "mkv".
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string extension = leaf.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

void OutputFile::Open()
{
    if (fd >= 0)
        return;
    if (IsStandardOutput()) {
        fd = STDOUT_FILENO;
        return;
    }
    if (regular) {
        std::string pattern = Folder(target) + "/" + LeafName(target) + ".XXXXXX" + TEMPORARY_SUFFIX;
        // mkostemps writes the chosen letters over the X's, so it needs a writable, terminated
        // buffer, from which the real name is read back.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // The suffix length excludes the terminator: 5 for ".part". The X's must stand directly
        // before those characters.
        fd = ::mkostemps(name.data(), static_cast<int>(sizeof(TEMPORARY_SUFFIX) - 1), O_CLOEXEC);
        if (fd < 0)
            throw RunError(path + ": cannot write in " + Folder(target) + " (" + std::strerror(errno) + ")");
        temporary = name.data();
        SetAbandonedFile(temporary);
        ::fchmod(fd, NewFileMode());
        return;
    }
    // Opening a FIFO for writing waits for a reader; ask without waiting, and again, until
    // one comes or the user gives up.
    for (;;) {
        // Without a reader this fails at once with ENXIO. The descriptor stays non-blocking
        // afterwards, which is why Write has to deal with EAGAIN.
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            return;
        if (errno != ENXIO && errno != EINTR)
            throw RunError(path + ": " + std::strerror(errno));
        if (WasInterrupted())
            throw RunError(path + ": interrupted while waiting for a reader of the FIFO");
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
}

bool OutputFile::WaitWritable()
{
    // The zero time stands for "no interrupt seen yet". It is local, so the grace period starts
    // afresh with each call, and a reader that still takes data is not cut off.
    std::chrono::steady_clock::time_point interruptedAt{};
    for (;;) {
        pollfd entry{fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, POLL_MS);
        if (ready > 0) {
            // Checked before reporting success, because poll also counts a reader that has gone as
            // ready.
            if (entry.revents & (POLLERR | POLLHUP)) {
                error = EPIPE;
                return false;
            }
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            error = errno;
            return false;
        }
        // Reached only when poll timed out or was interrupted. The first look after an interrupt
        // starts the clock; the first one more than 2 seconds later gives up with ECANCELED.
        if (WasInterrupted()) {
            const auto now = std::chrono::steady_clock::now();
            if (interruptedAt == std::chrono::steady_clock::time_point{})
                interruptedAt = now;
            else if (now - interruptedAt > READER_GRACE) {
                error = ECANCELED;
                return false;
            }
        }
    }
}

bool OutputFile::Write(const std::uint8_t* data, std::size_t length)
{
    while (length > 0) {
        ssize_t written = 0;
        if (regular) {
            written = ::pwrite(fd, data, length, position);
        } else {
            // Asked again for every piece: with a PIPE_BUF of 4096, 10000 bytes go out as 4096,
            // 4096 and 1808, each after its own wait.
            if (!WaitWritable())
                return false;
            // A pipe said writable takes PIPE_BUF bytes without waiting.
            written = ::write(fd, data, std::min<std::size_t>(length, PIPE_BUF));
            // The pipe can fill up again between poll and write, for instance through another
            // writer; nothing was taken, so wait once more.
            if (written < 0 && errno == EAGAIN)
                continue;
        }
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
        position += written;
        // Grows only when the write passes the old end, so going back to patch a header keeps the
        // size.
        size = std::max(size, position);
    }
    return true;
}

std::int64_t OutputFile::Seek(std::int64_t offset, int whence)
{
    if (!regular) {
        error = ESPIPE;
        return -1;
    }
    std::int64_t next = offset;
    // With size 100, SEEK_END and -10 give 90, and -101 is refused with EINVAL. A refused seek
    // leaves position as it was.
    if (whence == SEEK_CUR)
        next = position + offset;
    else if (whence == SEEK_END)
        next = size + offset;
    if (next < 0) {
        error = EINVAL;
        return -1;
    }
    position = next;
    return position;
}

bool OutputFile::WriteAt(std::int64_t offset, const std::uint8_t* data, std::size_t length)
{
    if (!regular || offset + static_cast<std::int64_t>(length) > size)
        return false;
    return ::pwrite(fd, data, length, offset) == static_cast<ssize_t>(length);
}

bool OutputFile::ReadAt(std::int64_t offset, std::uint8_t* data, std::size_t length) const
{
    if (!regular || offset < 0 || offset + static_cast<std::int64_t>(length) > size)
        return false;
    // A short read counts as a failure and is not continued; data may then be partly filled.
    return ::pread(fd, data, length, offset) == static_cast<ssize_t>(length);
}

bool OutputFile::OutOfSpace() const
{
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

void OutputFile::MarkComplete()
{
    // The end of the file, not the current position, which a Seek may have moved back.
    completeSize = size;
}

void OutputFile::CutToComplete()
{
    if (!regular || fd < 0)
        return;
    // The members follow only a successful cut. If MarkComplete never ran, completeSize is 0 and
    // the file is emptied.
    if (::ftruncate(fd, completeSize) == 0) {
        size = completeSize;
        position = completeSize;
    }
}

void OutputFile::Commit()
{
    if (committed)
        return;
    committed = true;
    if (!regular || temporary.empty())
        return;
    // Syncing comes before the rename, so that the name does not come to stand for data that never
    // reached the disk. EINVAL is let through for files that cannot be synced.
    if (::fsync(fd) != 0 && errno != EINVAL)
        throw RunError(path + ": cannot write the file (" + std::strerror(errno) + ")");
    // The rename is one step: another process opening the name finds either the old file or the
    // whole new one.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        // Saved first, because unlink may overwrite errno before the message is built.
        const int failure = errno;
        ::unlink(temporary.c_str());
        SetAbandonedFile({});
        throw RunError(path + ": cannot put the file in place (" + std::strerror(failure) + ")");
    }
    SetAbandonedFile({});
}

void OutputFile::Discard()
{
    if (temporary.empty())
        return;
    ::unlink(temporary.c_str());
    SetAbandonedFile({});
    // Makes a second call do nothing, such as the destructor's after an explicit Discard. The
    // descriptor is still open here, and the destructor closes it.
    temporary.clear();
}

} // namespace Capture
} // namespace Kestrix
