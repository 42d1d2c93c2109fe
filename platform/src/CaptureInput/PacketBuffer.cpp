/*
 * Queues packets from the device threads for the reader, under one mutex. Offer keeps or drops a
 * packet by how many bytes its stream already has queued, End counts a finished stream, and Take
 * hands packets out in arrival order, reporting the end or a failure only once the queue is empty.
 * streamBytes has to follow each push and pop, since the dropping rests on it.
 */
#include "PacketBuffer.h"

extern "C" {
#include <libavutil/log.h>
}

#include <climits>
#include <iterator>

namespace Emulation {
namespace CaptureSources {

namespace {

constexpr unsigned int kDropScores[] = {62, 75, 87, 100};

} // namespace

PacketBuffer::PacketBuffer(AVFormatContext& context, std::size_t streams)
    : context(context)
    , maxBytes(context.max_picture_buffer)
    , streamBytes(streams, 0)
{
}

PacketBuffer::~PacketBuffer()
{
    for (AVPacket* packet : packets)
        av_packet_free(&packet);
}

void PacketBuffer::Offer(AVPacket& packet, const std::string& deviceName, bool video)
{
    const std::size_t index = static_cast<std::size_t>(packet.stream_index);
    std::unique_lock<std::mutex> lock(mutex);
    // dshow divides by max_picture_buffer unguarded; an rtbufsize of 0 holds nothing here.
    const unsigned int fullness = maxBytes > 0 ? static_cast<unsigned int>(streamBytes[index] * 100 / maxBytes) : UINT_MAX;
    // The threshold moves on with each offer, of whichever stream, so dropping sets in gradually:
    // at 80% full, offers that meet 62 or 75 are dropped and those that meet 87 or 100 pass. From
    // 100% on, all are dropped.
    if (kDropScores[++offers % std::size(kDropScores)] <= fullness) {
        lock.unlock();
        av_log(&context, AV_LOG_ERROR,
            "real-time buffer [%s] [%s input] too full or near too full (%u%% of size: %d [rtbufsize parameter])! frame dropped!\n",
            deviceName.c_str(), video ? "video" : "audio", fullness, maxBytes);
        av_packet_unref(&packet);
        return;
    }
    AVPacket* kept = av_packet_alloc();
    if (kept == nullptr) {
        av_packet_unref(&packet);
        return;
    }
    av_packet_move_ref(kept, &packet);
    streamBytes[index] += kept->size;
    packets.push_back(kept);
    lock.unlock();
    arrived.notify_all();
}

void PacketBuffer::End(int error)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        ++ended;
        // The first real error is kept and ends reading for all streams; a plain EOF only counts,
        // so the others go on.
        if (failure == 0 && error != AVERROR_EOF)
            failure = error;
    }
    arrived.notify_all();
}

int PacketBuffer::Take(AVPacket& packet, std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(mutex);
    const auto over = [this] { return failure != 0 || ended >= streamBytes.size(); };
    arrived.wait_for(lock, wait, [&] { return !packets.empty() || over(); });
    // 1 tells the caller to try again: nothing is buffered, but a stream is still running.
    if (packets.empty())
        return failure != 0 ? failure : over() ? AVERROR_EOF : 1;
    AVPacket* taken = packets.front();
    packets.pop_front();
    streamBytes[static_cast<std::size_t>(taken->stream_index)] -= taken->size;
    lock.unlock();
    av_packet_move_ref(&packet, taken);
    av_packet_free(&taken);
    return 0;
}

} // namespace CaptureSources
} // namespace Emulation
