/*
 * A byte-bounded first-in, first-out queue between capture and writing, guarded by one mutex. Push
 * refuses an object at once instead of waiting when its kind's budget is full, while Pop blocks up
 * to a timeout. Video and audio are counted apart, so waiting frames cannot use up the room for
 * sound. After Close, items already queued still come out before Pop reports Closed.
 */
#include "Recording/CaptureQueue.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

namespace Kestrix {
namespace Capture {
namespace {

// Video counts as its tightly packed size, without line padding; a missing frame or a failed
// calculation counts as 0.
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

void CaptureQueue::SetVideoRate(int rateNum, int rateDen)
{
    std::lock_guard<std::mutex> lock(mutex);
    videoRate = rateNum > 0 && rateDen > 0 ? static_cast<double>(rateNum) / rateDen : 0.0;
}

std::size_t CaptureQueue::VideoLimit() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return VideoLimitLocked();
}

// The caller holds the mutex, which is not recursive. 1080p60 in YUY2 has 4147200 bytes a frame,
// so 2 s want 497664000, inside the bounds; an unknown rate gives 0 and so the minimum.
std::size_t CaptureQueue::VideoLimitLocked() const
{
    const double wanted = VIDEO_SECONDS * videoRate * static_cast<double>(frameBytes);
    return std::clamp(static_cast<std::size_t>(std::min(wanted, static_cast<double>(MAX_VIDEO_BYTES))),
        MIN_VIDEO_BYTES, MAX_VIDEO_BYTES);
}

bool CaptureQueue::Push(Item item)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed)
            return false;
        const std::size_t size = BytesOf(item);
        if (item.video) {
            // Raised before the limit is computed, so a larger frame already counts towards its
            // own bound.
            frameBytes = std::max(frameBytes, size);
            if (videoBytes + size > VideoLimitLocked())
                return false;
            videoBytes += size;
        } else {
            if (audioBytes + size > MAX_AUDIO_BYTES)
                return false;
            audioBytes += size;
        }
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
    const std::size_t size = BytesOf(item);
    // Capped so that the unsigned counts cannot wrap below zero.
    bytes -= std::min(bytes, size);
    std::size_t& kind = item.video ? videoBytes : audioBytes;
    kind -= std::min(kind, size);
    return PopResult::Item;
}

CaptureQueue::Left CaptureQueue::TakeLeft()
{
    std::lock_guard<std::mutex> lock(mutex);
    Left left;
    for (const Item& item : items)
        ++(item.video ? left.video : left.audio);
    items.clear();
    bytes = videoBytes = audioBytes = 0;
    return left;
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
