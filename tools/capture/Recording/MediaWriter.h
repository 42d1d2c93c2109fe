#pragma once

#include "CommandLine/ToolError.h"
#include "Recording/VideoCoding.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

struct AVFrame;

namespace Kestrix {
namespace Capture {

class OutputFile;

struct VideoTrack {
    int width = 0;
    int height = 0;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    // Nominal rate, written as the stream's frame rate.
    int rateNum = 0;
    int rateDen = 1;
    VideoCoding coding;
    // What the converter produced, tagged on the stream: its range, and its matrix when the
    // source named one (a YUY2 camera's is its own and stays unspecified).
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
};

struct AudioTrack {
    int sampleRate = 0;
    int channels = 0;
    // Interleaved samples of this format.
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    // The device's sample size when the samples come wider than it (24 in 32-bit words); 0
    // when it is the sample format's.
    int bitsPerSample = 0;
};

// The containers, chosen by the output's extension. MP4 takes H.264 only, and no PCM.
enum class Container { Matroska, Nut, Mp4 };
// "mkv", "nut" and "mp4"; nothing for any other extension.
std::optional<Container> ContainerForExtension(const std::string& extension);
constexpr const char* SUPPORTED_CONTAINERS = ".mkv (Matroska), .nut (NUT) or .mp4 (MP4, H.264 video only)";

// A failure while writing. playable: the file holds a playable recording up to the last
// complete frame and is worth keeping.
class WriteFailure : public RunError {
public:
    WriteFailure(const std::string& message, bool playable) : RunError(message), playable(playable) {}
    bool playable;
};

// What went into the file.
struct WrittenStreams {
    std::int64_t videoFrames = 0;
    std::int64_t videoDurationUs = 0;
    std::int64_t audioPackets = 0;
    std::int64_t audioSamples = 0;
    std::int64_t audioResyncs = 0;
    // The samples the resyncs left out (the gaps' total length).
    std::int64_t audioGapSamples = 0;
    // With a span: the frames it had room for that it did not get (CaptureTimeline).
    std::int64_t videoSlotsEmpty = 0;
};

// Writes video in the track's coding (FFV1 unless chosen otherwise) and audio as PCM, as
// delivered, both placed on one timeline of capture instants (CaptureTimeline): video at its
// frames' instants, strictly increasing at the container's resolution; audio sample-continuous,
// with silence only where samples were lost; both from the instant where both have media, and
// with a span only that span of it. Every packet written ends a cluster,
// flushed to the file, so whatever is in the file plays, and a full disk costs no more than the
// frame that did not fit. One thread at a time; the caller serialises the two streams.
class MediaWriter {
public:
    // Either track may be absent (width 0 / sample rate 0). spanUs: how much of the common
    // timeline to keep, 0 for all. Throws RunError naming the file.
    MediaWriter(OutputFile& output, Container container, const VideoTrack& video, const AudioTrack& audio,
        std::int64_t spanUs = 0);
    ~MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    // The session's stamps; what goes into the file waits until its place is settled (a few
    // hundred milliseconds of stamps). Throw WriteFailure.
    void WriteVideo(const AVFrame& frame, std::int64_t timestampUs, std::int64_t durationUs);
    void WriteAudio(const std::uint8_t* samples, int sampleCount, std::int64_t timestampUs);
    // With a span: the streams have delivered enough to fill it.
    bool SpanReceived() const;
    // Flushes the encoders and writes the trailer; the file is playable afterwards. After a
    // failure it writes nothing more. Throws WriteFailure.
    void Finish();

    WrittenStreams Written() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace Capture
} // namespace Kestrix
