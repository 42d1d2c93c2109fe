#pragma once

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

struct AVFrame;

namespace Kestrix {
namespace Capture {

struct VideoTrack {
    int width = 0;
    int height = 0;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    // Nominal rate, written as the stream's frame rate.
    int rateNum = 0;
    int rateDen = 1;
};

struct AudioTrack {
    int sampleRate = 0;
    int channels = 0;
    // Interleaved samples of this format.
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
};

// Writes a Matroska file: video losslessly as FFV1, audio as PCM, with the capture timestamps
// (microseconds, made relative to the first one written). One thread at a time; the caller
// serialises the two streams.
class MediaWriter {
public:
    // Either track may be absent (width 0 / sample rate 0). Throws RunError naming the file.
    MediaWriter(const std::string& path, const VideoTrack& video, const AudioTrack& audio);
    ~MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    void WriteVideo(const AVFrame& frame, std::int64_t timestampUs, std::int64_t durationUs);
    void WriteAudio(const std::uint8_t* samples, int sampleCount, std::int64_t timestampUs);
    // Flushes the encoders and writes the trailer; the file is playable afterwards. Throws RunError.
    void Finish();

private:
    struct State;
    std::unique_ptr<State> state;
};

// Writes one video frame as a PNG file with FFmpeg's PNG encoder. Throws RunError.
void WritePng(const std::string& path, const AVFrame& frame);

} // namespace Capture
} // namespace Kestrix
