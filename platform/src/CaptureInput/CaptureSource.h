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

enum class VideoPattern { TestSource, TestSource2, SmpteBars, RgbTestSource, Black, SensorNoise };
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

// One capability of the driver as the dshow input reads it: its VIDEO_STREAM_CONFIG_CAPS output
// size and frame-interval ranges (100 ns units) as the record has them, and its media type's
// format block (VIDEOINFOHEADER or VIDEOINFOHEADER2; frame size MaxOutputSize, AvgTimePerFrame
// MinFrameInterval, as the emulated driver fills it).
struct VideoMode {
    VideoDelivery delivery;
    std::size_t pin = 0; // the capture pin's position: dshow_cycle_formats runs pin by pin
    bool videoInfo2 = false;
    int width = 0;
    int height = 0;
    int minWidth = 0;
    int minHeight = 0;
    std::int64_t minFrameInterval = 0;
    std::int64_t maxFrameInterval = 0;
    std::int64_t averageFrameInterval = 0;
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

// One capability of the driver as the dshow input reads it: the WAVEFORMATEX values only. Its
// AUDIO_STREAM_CONFIG_CAPS ranges play no part (dshow_cycle_formats compares the format block's
// own values and sets the capability's media type as it stands).
struct AudioMode {
    int channels = 0;
    std::uint32_t sampleRate = 0;
    int bitsPerSample = 0;
};

struct AudioSource {
    AudioSignal signal = AudioSignal::Tone;
    int toneHz = 440;
    std::vector<AudioMode> modes;
    std::size_t currentMode = 0; // what the pin delivers when the request names no format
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
