#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

#include <cstdint>

namespace Emulation {
namespace CaptureSources {

// A mark both streams of an opening carry at the same capture instants, every periodMs of
// media time from the opening (both streams are paced from one start): the first video frame
// at or after each instant is white, and the audio clicks (a millisecond at nine tenths of
// full scale) from it. What a recording does to sync shows as the distance between the two.
// Called on whichever thread makes the stream's media.
class CaptureMarker {
public:
    static constexpr double CLICK_LEVEL = 0.9;

    // The frame at pts (in timeBase) of a stream at frameRate is the first at or after a mark.
    static bool IsMarkedFrame(std::int64_t pts, AVRational timeBase, AVRational frameRate, std::int64_t periodMs);
    // Paints the frame white in its own pixel format. An FFmpeg error when it cannot.
    static int PaintWhite(AVFrame& frame);
    // The sample (counted from the opening) belongs to a click.
    static bool IsClickSample(std::int64_t sampleIndex, int sampleRate, std::int64_t periodMs);
};

} // namespace CaptureSources
} // namespace Emulation
