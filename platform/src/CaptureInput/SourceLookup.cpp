#include "SourceLookup.h"

#include "Emulation/Machine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    faults.corruptEveryNthFrame = std::max(0, input.corruptEveryNthFrame);
    faults.bFrames = input.h264BFrames;
    faults.markerEveryMs = input.markerEverySeconds ? std::max<std::int64_t>(1, Milliseconds(*input.markerEverySeconds)) : 0;
    faults.gate = input.readGate;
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

constexpr std::uint32_t FourCc(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 | std::uint32_t(std::uint8_t(c)) << 16
        | std::uint32_t(std::uint8_t(d)) << 24;
}

bool SameGuid(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// As FFmpeg's dshow input maps a BITMAPINFOHEADER: the FOURCC subtypes are raw in their own
// layout with their FOURCC as codec tag; RGB24 is BI_RGB, BGR24 rows stored bottom-up with tag
// 0; MJPG and H264 are packets of their codec. A GUID the emulation does not know delivers the
// device's fallback pixel format.
VideoDelivery DeliveryOf(const GUID& subtype, PixelFormat fallback)
{
    struct Known {
        const GUID* subtype;
        VideoDelivery delivery;
    };
    static const Known known[] = {
        {&MEDIASUBTYPE_YUY2, {VideoCoding::Raw, AV_PIX_FMT_YUYV422, false, FourCc('Y', 'U', 'Y', '2')}},
        {&MEDIASUBTYPE_UYVY, {VideoCoding::Raw, AV_PIX_FMT_UYVY422, false, FourCc('U', 'Y', 'V', 'Y')}},
        {&MEDIASUBTYPE_NV12, {VideoCoding::Raw, AV_PIX_FMT_NV12, false, FourCc('N', 'V', '1', '2')}},
        {&MEDIASUBTYPE_I420, {VideoCoding::Raw, AV_PIX_FMT_YUV420P, false, FourCc('I', '4', '2', '0')}},
        {&MEDIASUBTYPE_RGB24, {VideoCoding::Raw, AV_PIX_FMT_BGR24, true, 0}},
        {&MEDIASUBTYPE_MJPG, {VideoCoding::Mjpeg, AV_PIX_FMT_YUVJ422P, false, FourCc('M', 'J', 'P', 'G')}},
        {&MEDIASUBTYPE_H264, {VideoCoding::H264, AV_PIX_FMT_YUV420P, false, FourCc('H', '2', '6', '4')}},
    };
    for (const Known& entry : known)
        if (SameGuid(*entry.subtype, subtype))
            return entry.delivery;
    return VideoDelivery{VideoCoding::Raw, PixelFormatOf(fallback), false, 0};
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
    case Emulation::VideoPattern::Noise:
        return VideoPattern::SensorNoise;
    }
    return VideoPattern::TestSource2;
}

constexpr ULONG kWaveFormatExSize = 18;
constexpr ULONG kVideoInfoSize = 88;
constexpr ULONG kVideoInfo2Size = 112;
// dshow_cycle_formats reads MinOutputSize, MaxOutputSize and both frame intervals from the record
// it allocated at the size the pin reported; the last of them ends at this offset.
constexpr int kVideoRecordFieldsEnd = 120;

// dshow_get_format_info reads the format block as its format type says, without looking at
// cbFormat: a missing or short block is read past on a real machine (undefined), so the emulation
// takes such a capability as one the input skips. A format type that is not its kind's
// (FORMAT_WaveFormatEx for audio, FORMAT_VideoInfo or FORMAT_VideoInfo2 for video) it skips itself.
bool BlockReadable(const Capability& capability, RecordKind kind)
{
    ULONG needed = 0;
    if (kind == RecordKind::Audio && IsEqualGUID(capability.formatType, FORMAT_WaveFormatEx))
        needed = kWaveFormatExSize;
    else if (kind == RecordKind::Video && IsEqualGUID(capability.formatType, FORMAT_VideoInfo))
        needed = kVideoInfoSize;
    else if (kind == RecordKind::Video && IsEqualGUID(capability.formatType, FORMAT_VideoInfo2))
        needed = kVideoInfo2Size;
    else
        return false;
    return !capability.formatBlockSize || *capability.formatBlockSize >= needed;
}

// Visits, in pin order, the capabilities dshow_cycle_formats gets from each capture pin: none
// when GetNumberOfCapabilities fails, the first `count` it reports (an index past the list fails
// and is skipped), each one GetStreamCaps hands out. pin is the capture pin's position, current
// tells the capability a pin delivers when the opening names no format (the first capture pin's,
// as dshow_get_default_format finds it there).
template <class Visit>
void ForEachCapability(const Device& device, RecordKind kind, const Visit& visit)
{
    std::size_t pinIndex = 0;
    for (const Pin& pin : device.pins) {
        if (pin.direction != PinDirection::Output || pin.category != PinCategory::Capture || !pin.streamConfig
            || pin.streamConfig->record != kind)
            continue;
        const StreamConfig& config = *pin.streamConfig;
        const bool recordReadable = kind != RecordKind::Video || !config.recordSize || *config.recordSize >= kVideoRecordFieldsEnd;
        if (!config.countFails && recordReadable) {
            const std::size_t reported = config.reportedCount ? std::size_t(std::max(0, *config.reportedCount)) : config.capabilities.size();
            const std::size_t count = std::min(reported, config.capabilities.size());
            for (std::size_t index = 0; index < count; ++index) {
                const Capability& capability = config.capabilities[index];
                if (!capability.fails && BlockReadable(capability, kind))
                    visit(capability, pinIndex, pinIndex == 0 && index == config.currentFormat);
            }
        }
        ++pinIndex;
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
    source.faults = FaultsOf(device->input);
    source.device = DevicePresence{device, true};
    const PixelFormat fallback = device->input.pixelFormat;
    ForEachCapability(*device, RecordKind::Video, [&source, fallback](const Capability& capability, std::size_t pin, bool current) {
        VideoMode mode;
        mode.delivery = DeliveryOf(capability.subtype, fallback);
        mode.pin = pin;
        mode.videoInfo2 = IsEqualGUID(capability.formatType, FORMAT_VideoInfo2);
        mode.width = capability.width;
        mode.height = capability.height;
        mode.minWidth = capability.minWidth;
        mode.minHeight = capability.minHeight;
        mode.minFrameInterval = capability.minFrameInterval;
        mode.maxFrameInterval = capability.maxFrameInterval;
        mode.averageFrameInterval = capability.minFrameInterval;
        if (current)
            source.currentMode = source.modes.size();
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
    source.device = DevicePresence{device, false};
    ForEachCapability(*device, RecordKind::Audio, [&source](const Capability& capability, std::size_t, bool current) {
        if (current)
            source.currentMode = source.modes.size();
        source.modes.push_back(AudioMode{capability.channels, capability.sampleRate, capability.bitsPerSample});
    });
    return source;
}

bool IsPresent(const DevicePresence& presence)
{
    if (!presence.device)
        return false;
    for (const DeviceEntry& entry : Machine::Instance().Devices(presence.video ? Category::Video : Category::Audio))
        if (entry.device == presence.device)
            return true;
    return false;
}

} // namespace CaptureSources
} // namespace Emulation
