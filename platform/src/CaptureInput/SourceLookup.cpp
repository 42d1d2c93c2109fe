#include "SourceLookup.h"

#include "Emulation/Machine.h"

#include <algorithm>
#include <cmath>

namespace Emulation {
namespace CaptureSources {

namespace {

constexpr double kMaxFaultSeconds = 24.0 * 3600.0;

std::string UniqueName(const std::string& displayName)
{
    std::string name = displayName;
    std::replace(name.begin(), name.end(), ':', '_');
    return name;
}

std::shared_ptr<const Device> FindDevice(Category category, const std::string& uniqueName)
{
    for (const DeviceEntry& entry : Machine::Instance().Devices(category))
        if (entry.device && entry.device->displayName && UniqueName(*entry.device->displayName) == uniqueName)
            return entry.device;
    return nullptr;
}

// A profile's seconds become whole milliseconds; what is not a sensible time counts as none.
std::int64_t Milliseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0.0)
        return 0;
    return static_cast<std::int64_t>(std::llround(std::min(seconds, kMaxFaultSeconds) * 1000.0));
}

DeliveryFaults FaultsOf(const Emulation::CaptureInput& input)
{
    DeliveryFaults faults;
    faults.firstFrameLateMs = Milliseconds(input.firstFrameLateSeconds);
    faults.endAfterMs = input.endAfterSeconds ? std::max<std::int64_t>(1, Milliseconds(*input.endAfterSeconds)) : 0;
    faults.refuseOpen = input.refuseOpen;
    return faults;
}

AVPixelFormat PixelFormatOf(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Yuyv422:
        return AV_PIX_FMT_YUYV422;
    case PixelFormat::Uyvy422:
        return AV_PIX_FMT_UYVY422;
    case PixelFormat::Nv12:
        return AV_PIX_FMT_NV12;
    case PixelFormat::Yuv420p:
        return AV_PIX_FMT_YUV420P;
    case PixelFormat::Rgb24:
        return AV_PIX_FMT_RGB24;
    case PixelFormat::Bgr24:
        return AV_PIX_FMT_BGR24;
    case PixelFormat::Bgr0:
        return AV_PIX_FMT_BGR0;
    case PixelFormat::Gray:
        return AV_PIX_FMT_GRAY8;
    }
    return AV_PIX_FMT_YUYV422;
}

CaptureSources::VideoPattern PatternOf(Emulation::VideoPattern pattern)
{
    switch (pattern) {
    case Emulation::VideoPattern::TestSrc:
        return VideoPattern::TestSource;
    case Emulation::VideoPattern::TestSrc2:
        return VideoPattern::TestSource2;
    case Emulation::VideoPattern::SmpteBars:
        return VideoPattern::SmpteBars;
    case Emulation::VideoPattern::RgbTestSrc:
        return VideoPattern::RgbTestSource;
    case Emulation::VideoPattern::Color:
        return VideoPattern::Black;
    }
    return VideoPattern::TestSource2;
}

template <class Visit>
void ForEachCapability(const Device& device, RecordKind kind, const Visit& visit)
{
    for (const Pin& pin : device.pins) {
        if (pin.direction != PinDirection::Output || pin.category != PinCategory::Capture || !pin.streamConfig
            || pin.streamConfig->record != kind)
            continue;
        for (const Capability& capability : pin.streamConfig->capabilities)
            if (!capability.fails)
                visit(capability);
    }
}

} // namespace

std::optional<VideoSource> FindVideoSource(const std::string& uniqueName)
{
    const std::shared_ptr<const Device> device = FindDevice(Category::Video, uniqueName);
    if (!device)
        return std::nullopt;
    VideoSource source;
    source.pattern = PatternOf(device->input.pattern);
    source.pixelFormat = PixelFormatOf(device->input.pixelFormat);
    source.faults = FaultsOf(device->input);
    ForEachCapability(*device, RecordKind::Video, [&source](const Capability& capability) {
        VideoMode mode;
        mode.width = capability.width;
        mode.height = capability.height;
        mode.minFrameInterval = std::min(capability.minFrameInterval, capability.maxFrameInterval);
        mode.maxFrameInterval = std::max(capability.minFrameInterval, capability.maxFrameInterval);
        if (mode.width > 0 && mode.height > 0 && mode.width <= 8192 && mode.height <= 8192)
            source.modes.push_back(mode);
    });
    return source;
}

std::optional<AudioSource> FindAudioSource(const std::string& uniqueName)
{
    const std::shared_ptr<const Device> device = FindDevice(Category::Audio, uniqueName);
    if (!device)
        return std::nullopt;
    AudioSource source;
    source.signal = device->input.signal == Emulation::AudioSignal::Silence ? AudioSignal::Silence : AudioSignal::Tone;
    const double tone = device->input.toneFrequency;
    source.toneHz = std::isfinite(tone) ? static_cast<int>(std::clamp(std::lround(tone), 1L, 20000L)) : 440;
    source.faults = FaultsOf(device->input);
    ForEachCapability(*device, RecordKind::Audio, [&source](const Capability& capability) {
        AudioMode mode;
        mode.channels = capability.channels;
        mode.sampleRate = static_cast<int>(capability.sampleRate);
        mode.bitsPerSample = capability.bitsPerSample;
        mode.minChannels = std::min<int>(capability.channelRange.minimum, capability.channels);
        mode.maxChannels = std::max<int>(capability.channelRange.maximum, capability.channels);
        mode.minSampleRate = static_cast<int>(std::min<ULONG>(capability.sampleRateRange.minimum, capability.sampleRate));
        mode.maxSampleRate = static_cast<int>(std::max<ULONG>(capability.sampleRateRange.maximum, capability.sampleRate));
        source.modes.push_back(mode);
    });
    return source;
}

} // namespace CaptureSources
} // namespace Emulation
