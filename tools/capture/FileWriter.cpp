/*
 * Drains a capture queue on its own thread and writes the items to a media file. The tracks are
 * known only from real samples, so Run holds items in pending until Ready is satisfied; Open then
 * derives the tracks, creates the writer and replays what waited. An exception on the thread is
 * kept and rethrown by Finish. Finish waits for the thread, which ends only when the queue is
 * closed or writing fails.
 */
#include "FileWriter.h"

#include "ToolError.h"

#include "Format/SampleInfo.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace Kestrix {
namespace Capture {
namespace {

constexpr std::chrono::milliseconds POLL{50};
// A stream that never delivers must not keep the other from being written for long.
constexpr std::size_t MAX_PENDING = 200;

} // namespace

FileWriter::FileWriter(std::string path, CaptureQueue& queue, bool expectVideo, bool expectAudio, int rateNum, int rateDen)
    : path(std::move(path)), queue(queue), expectVideo(expectVideo), expectAudio(expectAudio), rateNum(rateNum),
      rateDen(rateDen)
{
    // Started in the body, after the members are initialised, because Run uses them at once.
    thread = std::thread([this] { Run(); });
}

FileWriter::~FileWriter()
{
    // Closing comes before the join because Run leaves its loop only on a closed queue or an
    // error.
    queue.Close();
    if (thread.joinable())
        thread.join();
}

void FileWriter::Finish()
{
    if (thread.joinable())
        thread.join();
    // After the join the thread can no longer change error or writer, so both are read without a
    // lock.
    if (error)
        std::rethrow_exception(error);
    if (!writer)
        throw RunError(path + ": nothing was captured, no file written");
    writer->Finish();
}

void FileWriter::Run()
{
    try {
        CaptureQueue::Item item;
        for (;;) {
            const auto result = queue.Pop(item, POLL);
            if (result == CaptureQueue::PopResult::Closed)
                break;
            if (result == CaptureQueue::PopResult::Timeout)
                continue;
            if (writer) {
                Write(item);
                continue;
            }
            pending.push_back(std::move(item));
            if (Ready())
                Open();
        }
        // If the queue closes before every expected stream has appeared, the file is still made
        // from what arrived.
        if (!writer && !pending.empty())
            Open();
    } catch (...) {
        error = std::current_exception();
        failed.store(true);
        queue.Close();
    }
}

bool FileWriter::Ready() const
{
    bool video = !expectVideo;
    bool audio = !expectAudio;
    for (const auto& item : pending) {
        video = video || item.video;
        audio = audio || item.audio;
    }
    // With both streams expected and only one delivering, the 201st waiting item makes this true.
    return (video && audio) || pending.size() > MAX_PENDING;
}

void FileWriter::Open()
{
    VideoTrack videoTrack;
    AudioTrack audioTrack;
    for (const auto& item : pending) {
        // A width of zero marks the track as unset, so the first video frame fixes size and pixel
        // format.
        if (item.video && videoTrack.width == 0) {
            const AVFrame* frame = item.video->GetFrame();
            videoTrack = {frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), rateNum, rateDen};
        }
        if (item.audio && audioTrack.sampleRate == 0) {
            const Quenda::Proc::SampleInfo info = item.audio->GetSampleInfo();
            audioTrack = {info.sampleRate, info.channels, static_cast<AVSampleFormat>(info.sampleFormat)};
        }
    }
    writer = std::make_unique<MediaWriter>(path, videoTrack, audioTrack);
    for (const auto& waiting : pending)
        Write(waiting);
    pending.clear();
}

void FileWriter::Write(const CaptureQueue::Item& item)
{
    if (item.video)
        writer->WriteVideo(*item.video->GetFrame(), item.video->GetTimestamp(), item.video->GetDuration());
    if (item.audio)
        writer->WriteAudio(item.audio->GetData(), static_cast<int>(item.audio->GetSampleCount()), item.audio->GetTimestamp());
}

} // namespace Capture
} // namespace Kestrix
