/*
 * Moves captured items from a queue into a media file on a thread that the constructor starts. Run
 * collects items in pending until Ready sees the expected streams or too many items wait; Open
 * then derives the tracks from them, creates the writer and writes them in arrival order, and
 * later items go straight to Write. An exception on that thread is kept in error and rethrown by
 * Finish. Finish joins before it touches writer or error, so these need no lock, and the atomic
 * flags serve callers while the thread runs.
 */
#include "Recording/FileWriter.h"

#include "CommandLine/ToolError.h"
#include "Output/OutputFile.h"

#include "Format/SampleInfo.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace Kestrix {
namespace Capture {
namespace {

constexpr std::chrono::milliseconds POLL{50};
// A stream that never delivers must not keep the other from being written for long.
constexpr std::size_t MAX_PENDING = 200;

// The sample format of the data; when its label names none, the one its size implies.
AVSampleFormat SampleFormatOf(const Quenda::Proc::IDataAudio& data, const Quenda::Proc::SampleInfo& info)
{
    // The label is a plain number, so it is range-checked before it is used as an enum value.
    const auto format = static_cast<AVSampleFormat>(info.sampleFormat);
    if (format > AV_SAMPLE_FMT_NONE && format < AV_SAMPLE_FMT_NB)
        return format;
    // For example, 8192 bytes holding 1024 samples of 2 channels are 2048 values of 4 bytes, which
    // gives S32. Without samples or channels the size counts as 0 and no format is found.
    const std::int64_t values = data.GetSampleCount() * info.channels;
    switch (values > 0 ? static_cast<std::int64_t>(data.GetSize()) / values : 0) {
    case 1:
        return AV_SAMPLE_FMT_U8;
    case 2:
        return AV_SAMPLE_FMT_S16;
    case 4:
        return AV_SAMPLE_FMT_S32;
    default:
        return AV_SAMPLE_FMT_NONE;
    }
}

} // namespace

FileWriter::FileWriter(OutputFile& output, Container container, CaptureQueue& queue, bool expectVideo,
    bool expectAudio, int rateNum, int rateDen, std::int64_t spanUs, const VideoCoding& coding)
    : output(output), container(container), queue(queue), expectVideo(expectVideo), expectAudio(expectAudio),
      rateNum(rateNum), rateDen(rateDen), spanUs(spanUs), coding(coding)
{
    // Started in the body, when the members that Run uses are already initialised.
    thread = std::thread([this] { Run(); });
}

FileWriter::~FileWriter()
{
    // Run leaves its loop on a closed queue or an exception, so without this the join could wait
    // forever when Finish was not called.
    queue.Close();
    if (thread.joinable())
        thread.join();
}

FileWriter::Result FileWriter::Finish()
{
    if (thread.joinable())
        thread.join();
    Result result;
    result.left = queue.TakeLeft();
    try {
        if (error)
            std::rethrow_exception(error);
        // Run opens a writer for whatever is pending at the end, so no writer and no error means
        // that no item ever came.
        if (!writer)
            throw RunError(output.Path() + ": nothing was captured, no file written");
        writer->Finish();
        result.playable = true;
    } catch (const WriteFailure& failure) {
        result.failure = failure.what();
        result.playable = failure.playable;
    } catch (const Interrupted& failure) {
        result.failure = failure.what();
        result.interrupted = true;
    } catch (const std::exception& failure) {
        result.failure = failure.what();
    }
    // Counted after a failure too, so the result tells what went in before it.
    if (writer)
        result.written = writer->Written();
    return result;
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
        // The queue closed before each expected stream had delivered. The file is opened with the
        // streams that came; a track left at its defaults gets no stream.
        if (!writer && !pending.empty())
            Open();
    } catch (...) {
        // An exception leaving a thread's function would end the process, so it is stored for
        // Finish instead.
        error = std::current_exception();
        failed.store(true);
        queue.Close();
    }
}

bool FileWriter::Ready() const
{
    // A stream that is not expected counts as already there.
    bool video = !expectVideo;
    bool audio = !expectAudio;
    for (const auto& item : pending) {
        video = video || item.video;
        audio = audio || item.audio;
    }
    // The limit is exceeded by item 201; the file then opens without the silent stream, and items
    // of it that come later are ignored by the writer.
    return (video && audio) || pending.size() > MAX_PENDING;
}

void FileWriter::Open()
{
    VideoTrack videoTrack;
    AudioTrack audioTrack;
    for (const auto& item : pending) {
        if (item.video && videoTrack.width == 0) {
            const AVFrame* frame = item.video->GetFrame();
            const auto pixelFormat = static_cast<AVPixelFormat>(frame->format);
            videoTrack = {frame->width, frame->height, pixelFormat, rateNum, rateDen, coding, frame->color_range,
                frame->colorspace};
            // A frame the converter passed on as the camera gave it carries no range; a YUV
            // one is limited range, as the converter itself reads it (full range comes in the
            // J formats or tagged).
            const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(pixelFormat);
            if (videoTrack.range == AVCOL_RANGE_UNSPECIFIED && descriptor != nullptr
                && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB))
                videoTrack.range = AVCOL_RANGE_MPEG;
        }
        if (item.audio && audioTrack.sampleRate == 0) {
            const Quenda::Proc::SampleInfo info = item.audio->GetSampleInfo();
            const AVSampleFormat format = SampleFormatOf(*item.audio, info);
            // 24 valid bits in a 32-bit S32 sample are passed on as 24; 32 of 32, or an unset
            // value, become 0, meaning no narrower depth is known.
            const int containerBits = 8 * av_get_bytes_per_sample(format);
            const int bits = info.bitsPerSample > 0 && info.bitsPerSample < containerBits ? info.bitsPerSample : 0;
            audioTrack = {info.sampleRate, info.channels, format, bits};
        }
    }
    writer = std::make_unique<MediaWriter>(output, container, videoTrack, audioTrack, spanUs);
    // Until the writer exists nothing else may be written: a frame that failed to go in is
    // not retried.
    std::vector<CaptureQueue::Item> waiting;
    waiting.swap(pending);
    for (const auto& item : waiting)
        Write(item);
}

void FileWriter::Write(const CaptureQueue::Item& item)
{
    if (item.video)
        writer->WriteVideo(*item.video->GetFrame(), item.video->GetTimestamp(), item.video->GetDuration());
    if (item.audio)
        writer->WriteAudio(item.audio->GetData(), static_cast<int>(item.audio->GetSampleCount()), item.audio->GetTimestamp());
    if (writer->SpanReceived())
        spanReceived.store(true);
}

} // namespace Capture
} // namespace Kestrix
