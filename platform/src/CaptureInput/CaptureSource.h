#pragma once

// What an emulated device delivers through the capture input, in typed values only: nothing
// here is text taken from a device string or a profile, so nothing of theirs reaches a graph.

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

#include <cstdint>
#include <memory>
#include <vector>

namespace Emulation {
class ReadGate;
namespace CaptureSources {

enum class VideoPattern { TestSource, TestSource2, SmpteBars, RgbTestSource, Black };
enum class AudioSignal { Tone, Silence };

// How a capability's frames travel: raw in a pixel format, or as packets of a codec.
enum class VideoCoding { Raw, Mjpeg, H264 };

// What a capability's subtype makes the capture input deliver, as FFmpeg's dshow input hands
// it on: the raw pixel format (BGR24 stored bottom-up for RGB24) and the stream's codec tag.
struct VideoDelivery {
    VideoCoding coding = VideoCoding::Raw;
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUYV422;
    bool bottomUp = false;
    std::uint32_t codecTag = 0;
};

// Delivery faults of a device, in milliseconds; 0 is none.
struct DeliveryFaults {
    std::int64_t firstFrameLateMs = 0;
    std::int64_t endAfterMs = 0;
    bool refuseOpen = false;
    int corruptEveryNthFrame = 0; // compressed video: every Nth packet damaged, 0 none
    bool bFrames = false;         // H.264: the encoder reorders frames
    std::int64_t markerEveryMs = 0; // a white frame and a click at each multiple (CaptureMarker), 0 none
    std::shared_ptr<ReadGate> gate; // held reads, set by tests from code; null none
};

// One capability of the driver: a frame size with a range of frame intervals in 100 ns units.
struct VideoMode {
    VideoDelivery delivery;
    int width = 0;
    int height = 0;
    std::int64_t minFrameInterval = 0;
    std::int64_t maxFrameInterval = 0;
};

// The device an opening serves; delivery stops once it has left the machine, as after an unplug.
struct DevicePresence {
    std::shared_ptr<const void> device;
    bool video = true;
};

struct VideoSource {
    VideoPattern pattern = VideoPattern::TestSource2;
    std::vector<VideoMode> modes;
    std::size_t currentMode = 0; // what the pin delivers when the request names no format
    DeliveryFaults faults;
    DevicePresence device;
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
    DevicePresence device;
};

// The format chosen for one opening.
struct VideoChoice {
    VideoPattern pattern;
    VideoDelivery delivery;
    int width;
    int height;
    AVRational frameRate;
    DeliveryFaults faults;
    DevicePresence device;
};

struct AudioChoice {
    AudioSignal signal;
    int toneHz;
    int channels;
    int sampleRate;
    int bitsPerSample;
    int samplesPerPacket;
    DeliveryFaults faults;
    DevicePresence device;
};

} // namespace CaptureSources
} // namespace Emulation
