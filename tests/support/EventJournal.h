#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace Quenda {
namespace TestSupport {

// The events a test is told of, in order, as short texts ("acquired <name>", "started audio
// video", "error 0", "stopped", an observer's name, ...), from whichever thread raises them.
class EventJournal {
public:
    void Add(const std::string& event);
    std::vector<std::string> Events() const;
    // Waits until an event equal to text has been added (or the limit has passed).
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit);

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
};

} // namespace TestSupport
} // namespace Quenda
