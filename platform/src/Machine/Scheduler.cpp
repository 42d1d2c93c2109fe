/*
 * Runs timed events one after another on a background thread. Schedule cancels what came before,
 * turns offsets into absolute times and starts a thread tied to the current generation; Cancel
 * raises the generation, which tells that thread to end, and joins it. The runner must be set
 * before the first event falls due.
 */
#include "Machine/Scheduler.h"

namespace Emulation {

Scheduler::~Scheduler()
{
    Stop();
}

void Scheduler::SetRunner(Runner newRunner)
{
    runner = std::move(newRunner);
}

void Scheduler::Schedule(const std::vector<ScheduledEvent>& events)
{
    Cancel();
    if (events.empty())
        return;
    const auto start = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex);
    for (const ScheduledEvent& event : events) {
        const auto offset = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(event.atSeconds));
        pending.emplace_back(start + offset, event);
    }
    const std::uint64_t mine = generation;
    thread = std::thread([this, mine] { Run(mine); });
}

void Scheduler::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        pending.clear();
        ++generation;
    }
    Join();
}

std::size_t Scheduler::Pending() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return pending.size();
}

void Scheduler::Stop()
{
    Cancel();
}

void Scheduler::Join()
{
    wake.notify_all();
    // Cancel from inside an event (a subscriber reloading the machine) must not join itself.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
    else if (thread.joinable())
        thread.detach();
}

void Scheduler::Run(std::uint64_t mine)
{
    std::unique_lock<std::mutex> lock(mutex);
    // After a reload from inside the runner, pending already belongs to a newer thread; the
    // generation check stops this one from taking its events.
    while (generation == mine && !pending.empty()) {
        const auto due = pending.front().first;
        if (wake.wait_until(lock, due, [this, mine] { return generation != mine; }))
            break;
        if (std::chrono::steady_clock::now() < due || pending.empty())
            continue;
        const ScheduledEvent event = pending.front().second;
        pending.pop_front();
        // Unlocked because the runner may call back into Cancel or Schedule, which take this
        // mutex.
        lock.unlock();
        runner(event);
        lock.lock();
    }
}

} // namespace Emulation
