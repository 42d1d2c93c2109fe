/*
 * Turns the JSON node of one device into a Device, checking values on the way down through pins,
 * stream configurations and capabilities. Each object first names the keys it knows with
 * RequireObject, then reads them, and keys left out get defaults. The device category decides the
 * kind of its pins, which is the default record kind of their stream configurations, and that kind
 * picks the audio or the video capability reader. Bad values end in JsonNode::Fail, and the code
 * behind such a call counts on it not returning. Many accepted values describe misbehaving drivers
 * on purpose, so a stricter check can shut out a wanted test case.
 */
#include "Profile/DeviceReader.h"

#include "Profile/JsonNode.h"

#include <limits>

namespace Emulation {
namespace {

// Upper bounds for JsonNode::Integer. They match the types the results are cast to, so a value
// within its bound is not changed by the narrowing.
constexpr long long maxULong = std::numeric_limits<ULONG>::max();
constexpr long long maxWord = std::numeric_limits<WORD>::max();
constexpr long long maxLong = std::numeric_limits<LONG>::max();
constexpr long long maxInt = std::numeric_limits<int>::max();

// "other": a format type no reader of capabilities knows.
constexpr GUID otherFormatType = {0x6F746865, 0x7246, 0x6F72, {0x6D, 0x61, 0x74, 0x54, 0x79, 0x70, 0x65, 0x21}};

// Names are compared first, exactly and with case, and only then is the text tried as a GUID. The
// error lists the names of the table passed in, so a new entry shows up in the message by itself.
// There is no return after Fail.
GUID ReadGuidChoice(const JsonNode& node, const std::vector<std::pair<const char*, GUID>>& names)
{
    const std::string text = node.String();
    for (const auto& name : names) {
        if (text == name.first)
            return name.second;
    }
    if (const auto guid = JsonNode::ParseGuid(text))
        return *guid;
    std::string list;
    for (const auto& name : names)
        list += std::string("\"") + name.first + "\", ";
    node.Fail("unknown value \"" + text + "\" (expected " + list + "or a GUID like \"{00000000-0000-0000-0000-000000000000}\")");
}

// The types are not tied to the device category: an audio pin may list "video".
GUID ReadMajorType(const JsonNode& node)
{
    return ReadGuidChoice(node, {{"audio", MEDIATYPE_Audio}, {"video", MEDIATYPE_Video}, {"interleaved", MEDIATYPE_Interleaved}});
}

// Reads a two-element array with both ends included. [8, 24] and [16, 16] pass, [24, 8] fails. The
// maximum passed in must fit a ULONG, because both ends are cast to it.
Range ReadRange(const JsonNode& node, long long maximum)
{
    const std::vector<JsonNode> bounds = node.Array();
    if (bounds.size() != 2)
        node.Fail("expected [minimum, maximum]");
    Range range{static_cast<ULONG>(bounds[0].Integer(0, maximum)), static_cast<ULONG>(bounds[1].Integer(0, maximum))};
    if (range.minimum > range.maximum)
        node.Fail("minimum " + std::to_string(range.minimum) + " above maximum " + std::to_string(range.maximum));
    return range;
}

Capability ReadAudioCapability(const JsonNode& node)
{
    // The list also holds the keys that ReadCapability reads after this function returns, since
    // the whole object is checked here. A new shared key has to be added to both the audio and the
    // video list.
    node.RequireObject({"fails", "failureHandsOutMediaType", "formatType", "subtype", "formatBlockSize", "channels", "sampleRate",
        "bitsPerSample", "channelRange", "sampleRateRange", "bitsRange"});
    Capability capability;
    capability.formatType = FORMAT_WaveFormatEx;
    capability.subtype = MEDIASUBTYPE_PCM;
    capability.channels = static_cast<WORD>(node.Optional("channels", 2LL, [](const JsonNode& n) { return n.Integer(1, maxWord); }));
    capability.sampleRate = static_cast<DWORD>(node.Optional("sampleRate", 48000LL, [](const JsonNode& n) { return n.Integer(1, maxULong); }));
    capability.bitsPerSample = static_cast<WORD>(node.Optional("bitsPerSample", 16LL, [](const JsonNode& n) { return n.Integer(1, maxWord); }));
    // The ranges come after the single values because they fall back to them: with channels 2 and
    // no channelRange the range is [2, 2].
    capability.channelRange = node.Optional("channelRange", Range{capability.channels, capability.channels},
        [](const JsonNode& n) { return ReadRange(n, maxULong); });
    capability.sampleRateRange = node.Optional("sampleRateRange", Range{capability.sampleRate, capability.sampleRate},
        [](const JsonNode& n) { return ReadRange(n, maxULong); });
    capability.bitsRange = node.Optional("bitsRange", Range{capability.bitsPerSample, capability.bitsPerSample},
        [](const JsonNode& n) { return ReadRange(n, maxULong); });
    return capability;
}

// Width and height have no default. No subtype is set here, so without a "subtype" key the one a
// new Capability starts with stays.
Capability ReadVideoCapability(const JsonNode& node)
{
    node.RequireObject({"fails", "failureHandsOutMediaType", "formatType", "subtype", "formatBlockSize", "width", "height", "minWidth",
        "minHeight", "minFrameInterval", "maxFrameInterval"});
    Capability capability;
    capability.formatType = FORMAT_VideoInfo;
    capability.width = static_cast<LONG>(node["width"].Integer(1, maxLong));
    capability.height = static_cast<LONG>(node["height"].Integer(1, maxLong));
    // Without minimum sizes the capability offers one size only: 1280x720 gives a minimum of
    // 1280x720 as well.
    capability.minWidth = static_cast<LONG>(node.Optional("minWidth", static_cast<long long>(capability.width), [](const JsonNode& n) { return n.Integer(1, maxLong); }));
    capability.minHeight = static_cast<LONG>(node.Optional("minHeight", static_cast<long long>(capability.height), [](const JsonNode& n) { return n.Integer(1, maxLong); }));
    if (capability.minWidth > capability.width || capability.minHeight > capability.height)
        node.Fail("minWidth x minHeight above width x height");
    // Half the LONGLONG range as the upper bound means that two accepted intervals can be added
    // without overflow.
    const auto interval = [](const JsonNode& n) { return n.Integer(0, std::numeric_limits<LONGLONG>::max() / 2); };
    capability.minFrameInterval = node.Optional("minFrameInterval", 333333LL, interval);
    // The maximum falls back to the minimum just read, so an interval of 1000000 alone describes a
    // fixed 10 fps.
    capability.maxFrameInterval = node.Optional("maxFrameInterval", capability.minFrameInterval, interval);
    // 0 is a driver fault the plug-in must survive; a reversed pair is no device at all.
    if (capability.minFrameInterval > 0 && capability.maxFrameInterval > 0 && capability.minFrameInterval > capability.maxFrameInterval)
        node["minFrameInterval"].Fail("above maxFrameInterval");
    return capability;
}

// The reader for the kind runs first and sets its defaults; the keys common to both kinds are
// applied on top, so an explicit format type or subtype replaces the default.
Capability ReadCapability(const JsonNode& node, RecordKind kind)
{
    Capability capability = kind == RecordKind::Audio ? ReadAudioCapability(node) : ReadVideoCapability(node);
    capability.fails = node.Optional("fails", false, [](const JsonNode& n) { return n.Bool(); });
    capability.failureHandsOutMediaType = node.Optional("failureHandsOutMediaType", false, [](const JsonNode& n) { return n.Bool(); });
    // Reachable only when the key was given as true, as its default is false, so the error can
    // point at that node.
    if (capability.failureHandsOutMediaType && !capability.fails)
        node["failureHandsOutMediaType"].Fail("needs \"fails\": true");
    // Unlike the subtype names below, these names are open to both kinds: an audio record may
    // carry a video format type.
    if (node.Has("formatType")) {
        capability.formatType = ReadGuidChoice(node["formatType"],
            {{"waveFormatEx", FORMAT_WaveFormatEx}, {"videoInfo", FORMAT_VideoInfo}, {"videoInfo2", FORMAT_VideoInfo2},
                {"other", otherFormatType}});
    }
    // A named subtype fits its record only: a microphone does not deliver JPEG. A GUID is taken
    // as it stands, for drivers that hand out what no reader knows.
    if (node.Has("subtype")) {
        if (kind == RecordKind::Audio)
            capability.subtype = ReadGuidChoice(node["subtype"], {{"PCM", MEDIASUBTYPE_PCM}});
        else
            capability.subtype = ReadGuidChoice(node["subtype"], {{"YUY2", MEDIASUBTYPE_YUY2}, {"UYVY", MEDIASUBTYPE_UYVY},
                {"NV12", MEDIASUBTYPE_NV12}, {"I420", MEDIASUBTYPE_I420}, {"RGB24", MEDIASUBTYPE_RGB24},
                {"MJPG", MEDIASUBTYPE_MJPG}, {"H264", MEDIASUBTYPE_H264}});
    }
    // 0 is a valid size and gives a media type without a format block. Leaving the key out keeps
    // the natural size of the format.
    if (node.Has("formatBlockSize"))
        capability.formatBlockSize = static_cast<ULONG>(node["formatBlockSize"].Integer(0, 65536));
    // The emulated camera encodes H.264 with libx264, which takes 4:2:0 frames of even sizes only
    // (and refuses others with no more than "Generic error in an external library").
    if (kind == RecordKind::Video && IsEqualGUID(capability.subtype, MEDIASUBTYPE_H264)
        && (capability.width % 2 != 0 || capability.height % 2 != 0))
        node.Fail("H264 at " + std::to_string(capability.width) + "x" + std::to_string(capability.height)
            + ": an H.264 camera delivers even widths and heights only");
    return capability;
}

// The record kind is read before the capabilities because it decides how each of them is parsed.
// It may differ from the kind of the pin: an audio pin with "record": "video" has its capabilities
// read as video, with width and height.
StreamConfig ReadStreamConfig(const JsonNode& node, RecordKind defaultKind)
{
    node.RequireObject({"record", "countFails", "count", "recordSize", "capabilities", "currentFormat"});
    StreamConfig config;
    config.record = node.Optional("record", defaultKind,
        [](const JsonNode& n) { return n.Choice<RecordKind>({{"audio", RecordKind::Audio}, {"video", RecordKind::Video}}); });
    config.countFails = node.Optional("countFails", false, [](const JsonNode& n) { return n.Bool(); });
    // The reported count is not compared with the capabilities listed, and it may be negative, so
    // a description can have a driver that miscounts.
    if (node.Has("count"))
        config.reportedCount = static_cast<int>(node["count"].Integer(-maxInt, maxInt));
    // The record size is likewise taken as given, with no comparison to the size of the audio or
    // video struct.
    if (node.Has("recordSize"))
        config.recordSize = static_cast<int>(node["recordSize"].Integer(0, 65536));
    if (node.Has("capabilities")) {
        for (const JsonNode& capability : node["capabilities"].Array())
            config.capabilities.push_back(ReadCapability(capability, config.record));
    }
    if (node.Has("currentFormat")) {
        // Checked before the index is read, because an empty list would make the upper bound -1.
        // With 6 capabilities the index runs from 0 to 5, so this block has to follow the one that
        // fills them.
        if (config.capabilities.empty())
            node["currentFormat"].Fail("needs capabilities to point into");
        config.currentFormat = static_cast<std::size_t>(
            node["currentFormat"].Integer(0, static_cast<long long>(config.capabilities.size()) - 1));
    }
    return config;
}

Pin ReadPin(const JsonNode& node, std::size_t index, Category category)
{
    node.RequireObject({"name", "id", "direction", "category", "mediaTypes", "streamConfig"});
    Pin pin;
    pin.name = node.Optional("name", std::string("Capture"), [](const JsonNode& n) { return n.String(); });
    // Three cases: without the key the id is the position in the array, "2" for the third pin; a
    // string is used as it is; null means the pin has no id.
    pin.id = std::to_string(index);
    if (node.Has("id"))
        pin.id = node["id"].IsNull() ? std::nullopt : std::optional<std::string>(node["id"].String());
    pin.direction = node.Optional("direction", PinDirection::Output, [](const JsonNode& n) {
        return n.Choice<PinDirection>({{"output", PinDirection::Output}, {"input", PinDirection::Input}});
    });
    pin.category = node.Optional("category", PinCategory::Capture, [](const JsonNode& n) {
        return n.Choice<PinCategory>({{"capture", PinCategory::Capture}, {"preview", PinCategory::Preview},
            {"none", PinCategory::NoPropertySet}, {"failing", PinCategory::QueryFails}});
    });
    // The kind from the device category gives the default major type here and the default record
    // kind of the stream configuration below.
    const RecordKind kind = category == Category::Audio ? RecordKind::Audio : RecordKind::Video;
    pin.mediaTypes = {kind == RecordKind::Audio ? MEDIATYPE_Audio : MEDIATYPE_Video};
    if (node.Has("mediaTypes")) {
        const JsonNode types = node["mediaTypes"];
        if (types.IsString()) {
            // "failing" is the only string allowed; it marks the types as not enumerable, and a
            // single type still has to be written as an array.
            if (types.String() != "failing")
                types.Fail("expected an array of major types or \"failing\"");
            pin.mediaTypesEnumerable = false;
            pin.mediaTypes.clear();
        } else {
            // The given list replaces the default type instead of adding to it, so an empty array
            // leaves a pin that can be enumerated but lists no types.
            pin.mediaTypes.clear();
            for (const JsonNode& type : types.Array())
                pin.mediaTypes.push_back(ReadMajorType(type));
        }
    }
    if (node.Has("streamConfig"))
        pin.streamConfig = ReadStreamConfig(node["streamConfig"], kind);
    return pin;
}

// A page count, "failing" (GetPages fails) or "none" (no ISpecifyPropertyPages).
std::optional<PropertyPages> ReadPages(const JsonNode& node)
{
    if (node.IsString()) {
        const std::string text = node.String();
        if (text == "none")
            return std::nullopt;
        if (text == "failing")
            return PropertyPages{true, 0};
        node.Fail("unknown value \"" + text + "\" (expected a page count, \"failing\" or \"none\")");
    }
    // Tested before Integer is called so that a wrong kind of value gets a message naming all
    // three accepted forms.
    if (!node.IsNumber())
        node.Fail("expected a page count, \"failing\" or \"none\"");
    // 0 differs from "none": the interface is there and succeeds with no pages.
    return PropertyPages{false, static_cast<ULONG>(node.Integer(0, 64))};
}

// Naming an upstream filter creates it, whatever its pages are: "crossbar": "none" makes a
// crossbar without property pages, while leaving the key out makes no crossbar.
void ReadPropertyPages(const JsonNode& node, Device& device)
{
    node.RequireObject({"filter", "crossbar", "secondCrossbar", "tvTuner"});
    if (node.Has("filter"))
        device.filterPages = ReadPages(node["filter"]);
    if (node.Has("crossbar"))
        device.crossbar = UpstreamFilter{ReadPages(node["crossbar"])};
    if (node.Has("secondCrossbar")) {
        // Relies on the crossbar key having been handled just before. The order of the keys in the
        // JSON does not matter.
        if (!device.crossbar)
            node["secondCrossbar"].Fail("a second crossbar needs a crossbar in front of the filter");
        device.secondCrossbar = UpstreamFilter{ReadPages(node["secondCrossbar"])};
    }
    if (node.Has("tvTuner"))
        device.tvTuner = UpstreamFilter{ReadPages(node["tvTuner"])};
}

// Pattern, pixel format, signal and tone frequency pass the values of a fresh CaptureInput as
// fallbacks, so their defaults are changed in that struct and not here.
CaptureInput ReadInput(const JsonNode& node)
{
    node.RequireObject({"pattern", "pixelFormat", "signal", "frequency", "firstFrameLate", "endAfter", "refuseOpen",
        "corruptEveryNthFrame", "h264BFrames", "markerEvery"});
    CaptureInput input;
    input.pattern = node.Optional("pattern", input.pattern, [](const JsonNode& n) {
        return n.Choice<VideoPattern>({{"testsrc", VideoPattern::TestSrc}, {"testsrc2", VideoPattern::TestSrc2},
            {"smptebars", VideoPattern::SmpteBars}, {"rgbtestsrc", VideoPattern::RgbTestSrc}, {"color", VideoPattern::Color},
            {"noise", VideoPattern::Noise}});
    });
    input.pixelFormat = node.Optional("pixelFormat", input.pixelFormat, [](const JsonNode& n) {
        return n.Choice<PixelFormat>({{"yuyv422", PixelFormat::Yuyv422}, {"uyvy422", PixelFormat::Uyvy422},
            {"nv12", PixelFormat::Nv12}, {"yuv420p", PixelFormat::Yuv420p}, {"rgb24", PixelFormat::Rgb24},
            {"bgr24", PixelFormat::Bgr24}, {"bgr0", PixelFormat::Bgr0}, {"gray", PixelFormat::Gray}});
    });
    input.signal = node.Optional("signal", input.signal, [](const JsonNode& n) {
        return n.Choice<AudioSignal>({{"sine", AudioSignal::Sine}, {"silence", AudioSignal::Silence}});
    });
    const auto seconds = [](const JsonNode& n) {
        const double value = n.Number();
        // Written as a negated comparison so that NaN, for which every ordered comparison is
        // false, is refused too.
        if (!(value >= 0.0) || value > 86400.0)
            n.Fail("a time in seconds from 0 to 86400 expected");
        return value;
    };
    input.toneFrequency = node.Optional("frequency", input.toneFrequency, [](const JsonNode& n) {
        const double value = n.Number();
        if (!(value > 0.0) || value > 96000.0)
            n.Fail("a frequency above 0 and up to 96000 Hz expected");
        return value;
    });
    input.firstFrameLateSeconds = node.Optional("firstFrameLate", 0.0, seconds);
    if (node.Has("endAfter")) {
        input.endAfterSeconds = seconds(node["endAfter"]);
        // The shared check lets 0 through, as a first frame may be 0 s late, so the end time has
        // to rule it out itself.
        if (*input.endAfterSeconds <= 0.0)
            node["endAfter"].Fail("a time above 0 s expected");
    }
    if (node.Has("markerEvery")) {
        input.markerEverySeconds = seconds(node["markerEvery"]);
        // The lower bound also rules out 0: 0.01 passes, 0.005 fails. Without the key the member
        // is left untouched.
        if (*input.markerEverySeconds < 0.01)
            node["markerEvery"].Fail("a time of at least 0.01 s expected");
    }
    input.refuseOpen = node.Optional("refuseOpen", false, [](const JsonNode& n) { return n.Bool(); });
    input.corruptEveryNthFrame = static_cast<int>(
        node.Optional("corruptEveryNthFrame", 0LL, [](const JsonNode& n) { return n.Integer(0, 1000000); }));
    input.h264BFrames = node.Optional("h264BFrames", false, [](const JsonNode& n) { return n.Bool(); });
    return input;
}

} // namespace

// Entry point for one device. The category is read before the pins because ReadPin derives their
// default media type and record kind from it.
Device ReadDevice(const JsonNode& node)
{
    node.RequireObject({"category", "friendlyName", "displayName", "bindsFilter", "pinsEnumerable", "pins",
        "propertyPages", "addFilterFails", "input"});
    Device device;
    device.category = node["category"].Choice<Category>({{"video", Category::Video}, {"audio", Category::Audio}});
    // A string gives Text, a whole number gives NotString with the number kept, and null or a
    // missing key leaves Absent.
    device.friendlyNameKind = FriendlyNameKind::Absent;
    if (node.Has("friendlyName")) {
        const JsonNode name = node["friendlyName"];
        if (name.IsString()) {
            device.friendlyNameKind = FriendlyNameKind::Text;
            device.friendlyName = name.String();
        } else if (name.IsNumber()) {
            device.friendlyNameKind = FriendlyNameKind::NotString;
            device.friendlyNameNumber = static_cast<LONG>(name.Integer(std::numeric_limits<LONG>::min(), maxLong));
        } else if (!name.IsNull()) {
            name.Fail("expected a string, a whole number (a non-string entry) or null (no entry)");
        }
    }
    // Read without a Has check, unlike the friendly name: a device without a display name is
    // written with an explicit null.
    const JsonNode displayName = node["displayName"];
    device.displayName = displayName.IsNull() ? std::nullopt : std::optional<std::string>(displayName.String());
    device.bindsFilter = node.Optional("bindsFilter", true, [](const JsonNode& n) { return n.Bool(); });
    device.pinsEnumerable = node.Optional("pinsEnumerable", true, [](const JsonNode& n) { return n.Bool(); });
    if (node.Has("pins")) {
        const std::vector<JsonNode> pins = node["pins"].Array();
        // The index goes along because it becomes the id of a pin that names none.
        for (std::size_t i = 0; i < pins.size(); ++i)
            device.pins.push_back(ReadPin(pins[i], i, device.category));
    }
    if (node.Has("propertyPages"))
        ReadPropertyPages(node["propertyPages"], device);
    device.addFilterFails = node.Optional("addFilterFails", false, [](const JsonNode& n) { return n.Bool(); });
    if (node.Has("input"))
        device.input = ReadInput(node["input"]);
    return device;
}

} // namespace Emulation
