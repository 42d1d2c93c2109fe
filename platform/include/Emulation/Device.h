#pragma once

// One emulated capture device: everything the COM objects of the emulated machine answer for it,
// including each driver fault the plug-in must survive, and what its capture input delivers.
// Plain values; a device is immutable once it is in the machine (Emulation/Machine.h), which
// hands it out as std::shared_ptr<const Device>. Build one in code (Emulation/DeviceBuilders.h
// has helpers) or read it from a device profile (Emulation/Profile.h, docs/device-profile.md).
// Linux only.

#include "Emulation/ReadGate.h"
#include "Platform/DShow.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Emulation {

// The DirectShow category the device's moniker is found in.
enum class Category { Video, Audio };

// The "FriendlyName" entry of the device's property bag.
enum class FriendlyNameKind {
    Text,      // a VT_BSTR holding friendlyName
    Absent,    // the bag has no such entry: Read fails
    NotString, // a VT_I4 holding friendlyNameNumber
};

enum class PinDirection { Input, Output };

// What the pin answers for the AMPROPSETID_Pin / AMPROPERTY_PIN_CATEGORY property.
enum class PinCategory {
    Capture,       // PIN_CATEGORY_CAPTURE
    Preview,       // PIN_CATEGORY_PREVIEW
    NoPropertySet, // the pin does not answer IKsPropertySet at all
    QueryFails,    // IKsPropertySet::Get fails
};

// Which capability record IAMStreamConfig::GetStreamCaps writes.
enum class RecordKind { Audio, Video };

struct Range {
    ULONG minimum = 0;
    ULONG maximum = 0;
};

// One capability index of IAMStreamConfig. The media type GetStreamCaps hands out carries the
// pin's record kind as major type, subtype and formatType; its format block is a WAVEFORMATEX
// (18 bytes) for FORMAT_WaveFormatEx, a VIDEOINFOHEADER (88) for FORMAT_VideoInfo, 112 bytes
// for FORMAT_VideoInfo2 and nothing for any other format type, unless formatBlockSize says
// otherwise. For video the header holds the frame size and minFrameInterval. The defaults are a
// video capability's; AudioCapability() (Emulation/DeviceBuilders.h) gives an audio one.
struct Capability {
    bool fails = false; // GetStreamCaps fails (E_FAIL) at this index
    // With fails: the failing call still hands out a media type, which the caller must free.
    bool failureHandsOutMediaType = false;
    GUID formatType = FORMAT_VideoInfo;
    GUID subtype = MEDIASUBTYPE_YUY2;
    // Bytes of the format block: nullopt = the full block for the format type; 0 = no block
    // (pbFormat null, cbFormat 0); fewer = a truncated (short) block.
    std::optional<ULONG> formatBlockSize;

    // Audio: the WAVEFORMATEX values and the AUDIO_STREAM_CONFIG_CAPS ranges.
    WORD channels = 2;
    DWORD sampleRate = 48000;
    WORD bitsPerSample = 16;
    Range channelRange{2, 2};
    Range sampleRateRange{48000, 48000};
    Range bitsRange{16, 16};

    // Video: VIDEO_STREAM_CONFIG_CAPS MaxOutputSize (and MinOutputSize) and frame intervals in
    // 100 ns units.
    LONG width = 640;
    LONG height = 480;
    LONG minWidth = 640;
    LONG minHeight = 480;
    LONGLONG minFrameInterval = 333333;
    LONGLONG maxFrameInterval = 333333;
};

struct StreamConfig {
    RecordKind record = RecordKind::Video;
    bool countFails = false;         // GetNumberOfCapabilities fails
    std::optional<int> reportedCount; // nullopt: capabilities.size()
    std::optional<int> recordSize;    // nullopt: sizeof the record (52 audio, 128 video)
    // GetStreamCaps at an index past the list answers S_FALSE and no media type, as drivers do.
    std::vector<Capability> capabilities;
    // The capability the pin delivers when an opening names no format (index into capabilities).
    std::size_t currentFormat = 0;
};

struct Pin {
    std::string name = "Capture";
    std::optional<std::string> id = std::string("0"); // nullopt: QueryId fails
    PinDirection direction = PinDirection::Output;
    PinCategory category = PinCategory::Capture;
    bool mediaTypesEnumerable = true; // false: EnumMediaTypes fails
    std::vector<GUID> mediaTypes;     // major types handed out by IEnumMediaTypes, in order
    std::optional<StreamConfig> streamConfig; // nullopt: no IAMStreamConfig
};

// What ISpecifyPropertyPages::GetPages answers. An object without this struct (nullopt where
// it is optional) does not answer ISpecifyPropertyPages at all.
struct PropertyPages {
    bool fails = false; // GetPages fails
    ULONG count = 0;    // pages handed out (their CLSIDs are made up, task memory)
    // With fails: the failing call leaves a pointer in pElems that the machine never handed out,
    // as a driver may leave whatever it had there.
    bool failureLeavesStalePointer = false;
    // With count 0: the successful call still hands out an array (task memory to be freed).
    bool emptyArrayHandedOut = false;
};

// A filter in front of the capture filter (crossbar, second crossbar, TV tuner). Found by
// ICaptureGraphBuilder2::FindInterface once the capture filter is in a graph, through a capture
// pin of the type asked for.
struct UpstreamFilter {
    std::optional<PropertyPages> pages;
};

// Noise: testsrc2 under fresh noise in every frame, as a camera sensor gives it (a lossless
// encoder's cost differs several times between that and a clean pattern).
enum class VideoPattern { TestSrc, TestSrc2, SmpteBars, RgbTestSrc, Color, Noise };
enum class AudioSignal { Sine, Silence };
enum class PixelFormat { Yuyv422, Uyvy422, Nv12, Yuv420p, Rgb24, Bgr24, Bgr0, Gray };

// What the capture input delivers for the device. Each video capability's subtype says how its
// frames come (YUY2, UYVY, NV12, I420, RGB24 raw; MJPG and H264 as compressed packets);
// pixelFormat is only for a subtype GUID the emulation does not know. Typed values only: the
// sources are built from these, never from text.
struct CaptureInput {
    VideoPattern pattern = VideoPattern::TestSrc;
    PixelFormat pixelFormat = PixelFormat::Yuyv422;
    int corruptEveryNthFrame = 0; // MJPG/H264: every Nth packet is damaged; 0 none
    bool h264BFrames = false;     // H264: the encoder reorders frames, so the decoder holds some back
    AudioSignal signal = AudioSignal::Sine;
    double toneFrequency = 440.0;          // Hz, for AudioSignal::Sine
    double firstFrameLateSeconds = 0.0;     // first packet stamped this late
    std::optional<double> endAfterSeconds;  // delivery ends (a read failure, as an unplug)
    bool refuseOpen = false;                // opening the input fails
    // A white frame and a click at each multiple of this many seconds of media time, on
    // whichever of the device's streams a recording opens: the same instants on every device.
    std::optional<double> markerEverySeconds;
    // Set from code only (profiles cannot): a test holds the input's reads with it. Shared, so
    // the test keeps its end while the machine holds the device.
    std::shared_ptr<ReadGate> readGate;
};

struct Device {
    Category category = Category::Video;
    FriendlyNameKind friendlyNameKind = FriendlyNameKind::Text;
    std::string friendlyName;   // UTF-8
    LONG friendlyNameNumber = 0;
    std::optional<std::string> displayName = std::string(); // UTF-8; nullopt: GetDisplayName fails
    bool bindsFilter = true;    // false: BindToObject(IID_IBaseFilter) fails
    bool pinsEnumerable = true; // false: IBaseFilter::EnumPins fails
    std::vector<Pin> pins;

    std::optional<PropertyPages> filterPages; // on the capture filter itself
    std::optional<UpstreamFilter> crossbar;
    std::optional<UpstreamFilter> secondCrossbar; // upstream of crossbar; needs crossbar
    std::optional<UpstreamFilter> tvTuner;
    // The major type of the capture pin whose path the crossbar and the TV tuner are on (a DV
    // camcorder's are in front of its interleaved pin only): FindInterface with another type
    // does not find them. nullopt: on the path of every capture pin.
    std::optional<GUID> upstreamPinType;
    bool addFilterFails = false; // IFilterGraph::AddFilter of this device's filter fails

    CaptureInput input;
};

} // namespace Emulation
