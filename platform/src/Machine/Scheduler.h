#pragma once

#include "Emulation/Profile.h"

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Emulation {

// Runs scheduled profile events at their time on a thread of its own, which is therefore the
// thread the machine's subscribers see those changes on. The thread exists only while events
// are pending.
class Scheduler {
public:
    using Runner = std::function<void(const ScheduledEvent&)>;

    Scheduler() = default;
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    void SetRunner(Runner runner);
    // Replaces what is pending; times count from now.
    void Schedule(const std::vector<ScheduledEvent>& events);
    // Drops what is pending. An event already running finishes.
    void Cancel();
    std::size_t Pending() const;
    void Stop();

private:
    void Run(std::uint64_t mine);
    void Join();

    Runner runner;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<std::chrono::steady_clock::time_point, ScheduledEvent>> pending;
    std::uint64_t generation = 0; // bumped by Cancel; a thread of an older one ends
    std::thread thread;
};

} // namespace Emulation
