#include "CaptureQueue.h"

namespace Kestrix {
namespace Capture {

bool CaptureQueue::Push(Item item)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed)
            return false;
        // Audio is small and never dropped: a gap in it would be audible.
        if (item.video) {
            if (videoFrames >= MAX_VIDEO_FRAMES)
                return false;
            ++videoFrames;
        }
        items.push_back(std::move(item));
    }
    available.notify_one();
    return true;
}

CaptureQueue::PopResult CaptureQueue::Pop(Item& item, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex);
    available.wait_for(lock, timeout, [this] { return !items.empty() || closed; });
    if (items.empty())
        return closed ? PopResult::Closed : PopResult::Timeout;
    item = std::move(items.front());
    items.pop_front();
    if (item.video)
        --videoFrames;
    return PopResult::Item;
}

void CaptureQueue::Close()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
    }
    available.notify_all();
}

} // namespace Capture
} // namespace Kestrix
