#pragma once

// What an emulated device delivers through the capture input, in typed values only: nothing
// here is text taken from a device string or a profile, so nothing of theirs reaches a graph.

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

#include <cstdint>
#include <vector>

namespace Emulation {
namespace CaptureSources {

enum class VideoPattern { TestSource, TestSource2, SmpteBars, RgbTestSource, Black };
enum class AudioSignal { Tone, Silence };

// Delivery faults of a device, in milliseconds; 0 is none.
struct DeliveryFaults {
    std::int64_t firstFrameLateMs = 0;
    std::int64_t endAfterMs = 0;
    bool refuseOpen = false;
};

// One capability of the driver: a frame size with a range of frame intervals in 100 ns units.
struct VideoMode {
    int width = 0;
    int height = 0;
    std::int64_t minFrameInterval = 0;
    std::int64_t maxFrameInterval = 0;
};

struct VideoSource {
    VideoPattern pattern = VideoPattern::TestSource2;
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUYV422;
    std::vector<VideoMode> modes;
    DeliveryFaults faults;
};

// One capability of the driver: its own format and the ranges it accepts.
struct AudioMode {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int minChannels = 0;
    int maxChannels = 0;
    int minSampleRate = 0;
    int maxSampleRate = 0;
};

struct AudioSource {
    AudioSignal signal = AudioSignal::Tone;
    int toneHz = 440;
    std::vector<AudioMode> modes;
    DeliveryFaults faults;
};

// The format chosen for one opening.
struct VideoChoice {
    VideoPattern pattern;
    AVPixelFormat pixelFormat;
    int width;
    int height;
    AVRational frameRate;
    DeliveryFaults faults;
};

struct AudioChoice {
    AudioSignal signal;
    int toneHz;
    int channels;
    int sampleRate;
    int bitsPerSample;
    int samplesPerPacket;
    DeliveryFaults faults;
};

} // namespace CaptureSources
} // namespace Emulation
