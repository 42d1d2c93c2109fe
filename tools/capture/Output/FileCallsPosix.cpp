#include "Output/FileCalls.h"

#include "CommandLine/TextEscape.h"
#include "CommandLine/ToolError.h"
#include "Hosting/Interrupt.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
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

} // namespace

const char PATH_SEPARATORS[] = "/";

int FolderRefusal(const std::string& folder)
{
    return ::access(folder.c_str(), W_OK | X_OK) != 0 ? errno : 0;
}

int CreateTemporary(const std::string& folder, std::string& name)
{
    std::string pattern = folder + "/" + TEMPORARY_PREFIX + "XXXXXX" + TEMPORARY_SUFFIX;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkostemps(buffer.data(), static_cast<int>(sizeof(TEMPORARY_SUFFIX) - 1), O_CLOEXEC);
    if (fd >= 0) {
        name = buffer.data();
        // umask can only be read by setting it; the tool creates no other file meanwhile.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    return fd;
}

int OpenInPlace(const std::string& path, const std::atomic<bool>& recordingEnded)
{
    // Opening a FIFO for writing waits for a reader; ask without waiting, and again, until
    // one comes or the user gives up.
    for (bool told = false;; told = true) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0)
            return fd;
        if (errno != ENXIO && errno != EINTR)
            throw RunError(EscapeText(path) + ": " + std::strerror(errno));
        if (!told)
            std::fprintf(stderr, "kestrix-capture: %s: waiting for a reader (Ctrl-C gives up)\n", EscapeText(path).c_str());
        if (WasInterrupted())
            throw Interrupted(EscapeText(path) + ": interrupted while waiting for a reader of the FIFO");
        if (recordingEnded.load())
            throw RunError(EscapeText(path) + ": no reader opened the FIFO before the recording ended");
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
}

void UseBinaryStandardOutput() {}

bool WaitWritable(int fd, const std::atomic<bool>& recordingEnded, int& error)
{
    std::chrono::steady_clock::time_point interruptedAt{};
    for (;;) {
        pollfd entry{fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, POLL_MS);
        if (ready > 0) {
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
        if (WasInterrupted() || recordingEnded.load()) {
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

std::int64_t WriteToStream(int fd, const std::uint8_t* data, std::size_t size)
{
    // A pipe said writable takes PIPE_BUF bytes without waiting.
    const ssize_t written = ::write(fd, data, std::min<std::size_t>(size, PIPE_BUF));
    if (written < 0 && errno == EAGAIN)
        return 0;
    return written;
}

std::int64_t WriteAtOffset(int fd, const std::uint8_t* data, std::size_t size, std::int64_t offset)
{
    return ::pwrite(fd, data, size, offset);
}

std::int64_t ReadAtOffset(int fd, std::uint8_t* data, std::size_t size, std::int64_t offset)
{
    return ::pread(fd, data, size, offset);
}

int Truncate(int fd, std::int64_t size)
{
    return ::ftruncate(fd, size);
}

int Sync(int fd)
{
    return ::fsync(fd);
}

void CloseFile(int fd)
{
    ::close(fd);
}

} // namespace Capture
} // namespace Kestrix
