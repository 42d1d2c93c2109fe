/*
 * Moves bytes through a fixed ring under one mutex: start is the oldest unread byte and used the
 * number stored, so a full ring and an empty one stay distinct. Both sides wait on one condition
 * variable, and each change of state notifies it.
 */
#include "BytePipe.h"

#include <algorithm>
#include <cstring>

namespace Emulation {
namespace CaptureSources {

// A capacity of 0 becomes 1, since the positions are taken modulo the ring size.
BytePipe::BytePipe(std::size_t capacity)
    : ring(std::max<std::size_t>(capacity, 1))
{
}

bool BytePipe::Write(const std::uint8_t* data, std::size_t size)
{
    std::unique_lock<std::mutex> lock(mutex);
    while (size > 0) {
        changed.wait(lock, [this] { return readerGone || used < ring.size(); });
        if (readerGone)
            return false;
        const std::size_t end = (start + used) % ring.size();
        // The last bound stops at the ring's physical end: with capacity 8, start 6 and an empty
        // ring, 5 bytes go in as 2 and then 3.
        const std::size_t room = std::min({size, ring.size() - used, ring.size() - end});
        std::memcpy(ring.data() + end, data, room);
        used += room;
        data += room;
        size -= room;
        changed.notify_all();
    }
    return true;
}

std::size_t BytePipe::Read(std::uint8_t* data, std::size_t size)
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return writerDone || readerGone || used > 0; });
    std::size_t count = 0;
    while (count < size && used > 0) {
        const std::size_t part = std::min({size - count, used, ring.size() - start});
        std::memcpy(data + count, ring.data() + start, part);
        start = (start + part) % ring.size();
        used -= part;
        count += part;
    }
    changed.notify_all();
    return count;
}

void BytePipe::FinishWriting()
{
    const std::lock_guard<std::mutex> lock(mutex);
    writerDone = true;
    changed.notify_all();
}

void BytePipe::CloseReading()
{
    const std::lock_guard<std::mutex> lock(mutex);
    readerGone = true;
    changed.notify_all();
}

} // namespace CaptureSources
} // namespace Emulation
