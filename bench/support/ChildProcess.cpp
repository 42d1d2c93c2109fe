/*
 * Runs a child process and measures it: fork and exec with redirected standard streams, optional
 * feeding through a pipe, then a wait that also collects the kernel's resource usage. Kept output
 * goes to unlinked scratch files that are read only after the child has ended. Set-up failures
 * return early with a reason in the result, while a failed exec shows up as an exit status.
 * WriteFrames is a ready-made body for a feeder and works on ordinary files as well.
 */
#include "support/ChildProcess.h"

#include "support/BenchPaths.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Quenda {
namespace Bench {

namespace {

double Seconds(const timeval& value)
{
    return double(value.tv_sec) + double(value.tv_usec) / 1e6;
}

// An unlinked file the child writes into, read back afterwards: unlike a pipe it cannot fill up
// and stall the child while nobody reads.
class OutputFile {
public:
    OutputFile()
    {
        std::string pattern = ScratchPattern("kestrix-bench-output");
        // mkstemp writes the chosen name into the string, so unlink gets the real path. The file
        // itself lives on until the last descriptor for it is closed.
        fd = mkstemp(&pattern[0]);
        if (fd >= 0)
            unlink(pattern.c_str());
    }
    ~OutputFile()
    {
        if (fd >= 0)
            close(fd);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    int Fd() const { return fd; }
    std::string Read() const
    {
        std::string text;
        if (fd < 0)
            return text;
        char buffer[65536];
        ssize_t got = 0;
        off_t offset = 0;
        // The child's duplicated descriptor shares this one's file offset, which stands at the end
        // of what it wrote. pread with an offset of its own starts from 0 regardless. A read error
        // ends the loop and keeps the text so far.
        while ((got = pread(fd, buffer, sizeof(buffer), offset)) > 0) {
            text.append(buffer, std::size_t(got));
            offset += got;
        }
        return text;
    }

private:
    int fd = -1;
};

} // namespace

ChildCost RunChild(const std::vector<std::string>& argv, const InputFeeder& feeder, ChildOutput output)
{
    ChildCost cost;
    const bool keep = output == ChildOutput::Keep;
    const OutputFile out;
    const OutputFile err;
    if (keep && (out.Fd() < 0 || err.Fd() < 0)) {
        cost.failure = std::string("cannot make a file for the output: ") + std::strerror(errno);
        return cost;
    }
    int input[2] = {-1, -1};
    // Close-on-exec drops the child's copy of the write end; otherwise the child would hold its
    // own input open and never see its end. dup2 clears the flag on descriptor 0, so that one
    // survives.
    if (feeder && pipe2(input, O_CLOEXEC) != 0) {
        cost.failure = std::string("pipe: ") + std::strerror(errno);
        return cost;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    // execvp needs a null-terminated array. The pointers borrow from argv, which must hold at
    // least the program name.
    args.push_back(nullptr);

    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(feeder ? input[0] : null, 0);
        dup2(keep ? out.Fd() : null, 1);
        dup2(keep ? err.Fd() : null, 2);
        execvp(args[0], args.data());
        // _exit skips the exit handlers and stdio buffers inherited from the parent; 127 is the
        // shell's status for a command not found.
        _exit(127);
    }
    if (pid < 0) {
        cost.failure = std::string("fork: ") + std::strerror(errno);
        return cost;
    }
    if (feeder) {
        // With the parent's read end still open, a feeder writing to a child that has exited would
        // block once the pipe was full.
        close(input[0]);
        feeder(input[1]);
        close(input[1]);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, not a total over all children; a signal that
    // interrupts the wait only restarts it.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    cost.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    cost.exitedAt = std::chrono::system_clock::now();
    if (keep) {
        cost.standardOutput = out.Read();
        cost.standardError = err.Read();
    }
    cost.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    cost.peakResidentKb = usage.ru_maxrss;
    cost.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // A child ended by a signal has no exit status and is reported as -1.
    if (!cost.ran)
        cost.failure = argv[0] + " exited with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return cost;
}

bool WriteFrames(int fd, const std::vector<std::vector<std::uint8_t>>& frames, std::size_t count)
{
    for (std::size_t index = 0; index < count; ++index) {
        // Three frames and a count of 5 give 0, 1, 2, 0, 1. The modulo needs at least one frame
        // unless count is 0.
        const std::vector<std::uint8_t>& frame = frames[index % frames.size()];
        std::size_t done = 0;
        while (done < frame.size()) {
            const ssize_t written = write(fd, frame.data() + done, frame.size() - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            // A pipe may accept only part of a frame, so the next write resumes after the bytes
            // already taken.
            done += std::size_t(written);
        }
    }
    return true;
}

bool ToolAvailable(const std::string& name)
{
    const std::string command = "command -v " + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

} // namespace Bench
} // namespace Quenda
