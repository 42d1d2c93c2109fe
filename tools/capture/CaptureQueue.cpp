/*
 * Passes media items from producers to a consumer through a deque guarded by one mutex, with a
 * running byte total that limits waiting video. Push adds an item's size and wakes a waiter; Pop
 * takes the oldest item and subtracts its size. Close refuses later items but leaves the queued
 * ones to be drained.
 */
#include "CaptureQueue.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

namespace Kestrix {
namespace Capture {
namespace {

std::size_t BytesOf(const CaptureQueue::Item& item)
{
    if (item.video) {
        const AVFrame* frame = item.video->GetFrame();
        const int size = frame == nullptr
            ? 0
            : av_image_get_buffer_size(static_cast<AVPixelFormat>(frame->format), frame->width, frame->height, 1);
        return size > 0 ? static_cast<std::size_t>(size) : 0;
    }
    return item.audio ? item.audio->GetSize() : 0;
}

} // namespace

bool CaptureQueue::Push(Item item)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed)
            return false;
        // Audio counts towards the total too, so queued audio leaves less room for video.
        const std::size_t size = BytesOf(item);
        // Audio is small and never dropped: a gap in it would be audible.
        if (item.video && bytes + size > MAX_BYTES)
            return false;
        bytes += size;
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
    // The size is worked out anew here, so the min keeps the unsigned total from wrapping below
    // zero should it differ from what Push added.
    bytes -= std::min(bytes, BytesOf(item));
    return PopResult::Item;
}

std::size_t CaptureQueue::Bytes() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return bytes;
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
