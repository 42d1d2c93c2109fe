/*
 * Keeps an append-only list of texts behind one mutex, where Add wakes waiters that then search
 * the whole list again.
 */
#include "EventJournal.h"

namespace Quenda {
namespace TestSupport {

void EventJournal::Add(const std::string& event)
{
    const std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event);
    changed.notify_all();
}

std::vector<std::string> EventJournal::Events() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return events;
}

bool EventJournal::WaitFor(const std::string& text, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is tested before the first wait, so an event added earlier counts at once.
    return changed.wait_for(lock, limit, [&] {
        for (const std::string& event : events)
            if (event == text)
                return true;
        return false;
    });
}

} // namespace TestSupport
} // namespace Quenda
