#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Quenda {
namespace Bench {

// What the kernel accounted for one finished child process.
struct ChildCost {
    bool ran = false;       // started, and exited with status 0
    double cpuSeconds = 0;  // user + system, all its threads
    double wallSeconds = 0;
    long peakResidentKb = 0;
    std::string failure;    // why not, when ran is false
    // With KeepOutput: what it wrote, and when it had exited (the wall clock its log lines use).
    std::string standardOutput;
    std::string standardError;
    std::chrono::system_clock::time_point exitedAt;
};

enum class ChildOutput { Discard, Keep };

// Writes the child's standard input; returns when done (the pipe is closed afterwards). A
// write that fails because the child is gone ends it early.
typedef std::function<void(int fd)> InputFeeder;

// Runs argv[0] (looked up in PATH, or a path) with its output thrown away or kept, feeding its standard input when
// feeder is set (otherwise it reads /dev/null), and waits for it.
ChildCost RunChild(const std::vector<std::string>& argv, const InputFeeder& feeder = InputFeeder(),
    ChildOutput output = ChildOutput::Discard);

// Writes count copies of the frames, in turn, to fd; false when a write failed.
bool WriteFrames(int fd, const std::vector<std::vector<std::uint8_t>>& frames, std::size_t count);

bool ToolAvailable(const std::string& name);

} // namespace Bench
} // namespace Quenda
