#include "CaptureRequest.h"

#include "SourceLookup.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
}

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <string>

namespace Emulation {
namespace CaptureSources {

namespace {

constexpr std::int64_t kIntervalUnitsPerSecond = 10000000;
constexpr int kDefaultSamplesPerPacket = 1024;
// What the emulated microphone can make, not what dshow accepts: it generates every sample.
constexpr int kMaxBufferMs = 10000;
constexpr int kMaxChannels = 64;
constexpr std::uint32_t kMaxSampleRate = 768000;
constexpr int kMaxBitsPerSample = 32;

const char* Value(const AVDictionary* options, const char* key)
{
    const AVDictionaryEntry* entry = av_dict_get(options, key, nullptr, 0);
    return entry != nullptr ? entry->value : nullptr;
}

// The dshow input's numeric options as its option table declares them (dshow.c, options[]):
// FFmpeg's option parser sets them before the input sees the opening and answers text it cannot
// read with EINVAL, a number outside the option's range with ERANGE (sample_size above 16, any
// of them below 0). 0 is the table's default and means "not asked for". What it takes the input
// judges.
struct DshowOptionValues {
    const AVClass* avClass;
    int size[2];
    int sampleRate;
    int sampleSize;
    int channels;
    int bufferMs;
};

AVOption DshowOption(const char* name, std::size_t offset, AVOptionType type, int max)
{
    AVOption option{};
    option.name = name;
    option.offset = static_cast<int>(offset);
    option.type = type;
    option.max = max;
    option.flags = AV_OPT_FLAG_DECODING_PARAM;
    return option;
}

const AVClass& DshowOptionClass()
{
    static const AVOption options[] = {
        DshowOption("video_size", offsetof(DshowOptionValues, size), AV_OPT_TYPE_IMAGE_SIZE, 0),
        DshowOption("sample_rate", offsetof(DshowOptionValues, sampleRate), AV_OPT_TYPE_INT, INT_MAX),
        DshowOption("sample_size", offsetof(DshowOptionValues, sampleSize), AV_OPT_TYPE_INT, 16),
        DshowOption("channels", offsetof(DshowOptionValues, channels), AV_OPT_TYPE_INT, INT_MAX),
        DshowOption("audio_buffer_size", offsetof(DshowOptionValues, bufferMs), AV_OPT_TYPE_INT, INT_MAX),
        AVOption{},
    };
    static const AVClass optionClass = [] {
        AVClass value{};
        value.class_name = "dshow indev";
        value.item_name = av_default_item_name;
        value.option = options;
        value.version = LIBAVUTIL_VERSION_INT;
        return value;
    }();
    return optionClass;
}

// As avformat_open_input hands the dictionary to the input's options: entry by entry in order,
// the first one the parser refuses failing the opening before the input runs. Keys the table
// does not hold are left alone (rtbufsize is the format context's own).
RequestError ParseOptions(const AVDictionary* options, DshowOptionValues& values, CaptureRequest& request)
{
    values = DshowOptionValues{};
    values.avClass = &DshowOptionClass();
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(options, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        if (av_opt_find(&values, entry->key, nullptr, 0, 0) == nullptr)
            continue;
        const int verdict = av_opt_set(&values, entry->key, entry->value, 0);
        if (verdict < 0) {
            request.subject = entry->key;
            request.optionParserError = verdict;
            return RequestError::BadOption;
        }
    }
    return RequestError::None;
}

// As FFmpeg reads a video-rate option: "N/D" is evaluated and approximated with terms of at most
// 1001000, so a driver's 10000000/333333 arrives as 1000001/33333.
bool ParseRate(const char* text, AVRational& out)
{
    return text != nullptr && av_parse_video_rate(&out, text) >= 0 && out.num > 0 && out.den > 0;
}

// The dshow input's own arithmetic: truncating division, so 1000001/33333 is 333332 units.
std::int64_t IntervalOf(AVRational rate)
{
    return static_cast<std::int64_t>(rate.den) * kIntervalUnitsPerSecond / rate.num;
}

AVRational RateOf(std::int64_t interval)
{
    int num = 0;
    int den = 0;
    av_reduce(&num, &den, kIntervalUnitsPerSecond, interval, INT_MAX);
    return AVRational{num, den};
}

// The dshow input asks the driver only for an interval inside the capability's range, with no
// slack, before the driver has its say.
bool Offers(const VideoMode& mode, std::int64_t interval)
{
    return mode.minFrameInterval > 0 && interval >= mode.minFrameInterval && interval <= mode.maxFrameInterval;
}

RequestError ChooseVideo(const VideoSource& source, const AVDictionary* options, const DshowOptionValues& values,
    CaptureRequest& request)
{
    const char* sizeText = Value(options, "video_size");
    const char* rateText = Value(options, "framerate");
    const int width = values.size[0];
    const int height = values.size[1];
    if (width <= 0 || height <= 0)
        sizeText = nullptr;
    AVRational rate{0, 1};
    // A string option: the input parses the rate itself and refuses as it refuses a device.
    if (rateText != nullptr && !ParseRate(rateText, rate)) {
        request.subject = "framerate";
        return RequestError::BadOption;
    }
    // With neither option the pin keeps its current format, as the real input leaves it alone.
    const bool current = sizeText == nullptr && rateText == nullptr && source.currentMode < source.modes.size();
    for (std::size_t index = current ? source.currentMode : 0; index < source.modes.size(); ++index) {
        const VideoMode& mode = source.modes[index];
        if (sizeText != nullptr && (mode.width != width || mode.height != height))
            continue;
        if (mode.minFrameInterval <= 0)
            continue;
        if (rateText != nullptr && !Offers(mode, IntervalOf(rate)))
            continue;
        const AVRational chosen = rateText != nullptr ? rate : RateOf(mode.minFrameInterval);
        if (chosen.num <= 0)
            continue;
        request.video = VideoChoice{source.pattern, mode.delivery, mode.width, mode.height, chosen, source.faults, source.device};
        return RequestError::None;
    }
    request.subject = sizeText != nullptr ? "video_size" : "framerate";
    return RequestError::FormatNotOffered;
}

std::string AudioRequestText(int rate, int size, int channels)
{
    std::string text;
    const auto add = [&text](const char* key, int value) {
        if (value != 0)
            text += std::string(" ") + key + "=" + std::to_string(value);
    };
    add("sample_rate", rate);
    add("sample_size", size);
    add("channels", channels);
    return text;
}

// dshow_cycle_formats, audio: the first capability, pin by pin, whose WAVEFORMATEX carries each
// value asked for (sample_rate, sample_size, channels; 0 is not asked), compared exactly and
// whatever the others are, so without sample_size the depth is the device's first at that rate
// and channel count. With none asked for (dshow_should_set_format), the values of the pin's
// current format (dshow_get_default_format) are looked for instead. The capability is set as it
// stands: what arrives is its own rate, depth and channel count.
RequestError ChooseAudio(const AudioSource& source, const DshowOptionValues& values, CaptureRequest& request)
{
    int rate = values.sampleRate;
    int size = values.sampleSize;
    int channels = values.channels;
    if (rate == 0 && size == 0 && channels == 0 && !source.modes.empty()) {
        const AudioMode& current = source.modes[source.currentMode < source.modes.size() ? source.currentMode : 0];
        rate = static_cast<int>(current.sampleRate);
        size = current.bitsPerSample;
        channels = current.channels;
    }
    const std::string device = request.subject;
    for (const AudioMode& mode : source.modes) {
        if ((rate != 0 && static_cast<std::uint32_t>(rate) != mode.sampleRate) || (size != 0 && size != mode.bitsPerSample)
            || (channels != 0 && channels != mode.channels))
            continue;
        std::string beyond;
        if (mode.channels > kMaxChannels)
            beyond = std::to_string(mode.channels) + " channels, at most " + std::to_string(kMaxChannels);
        else if (mode.sampleRate > kMaxSampleRate)
            beyond = std::to_string(mode.sampleRate) + " Hz, at most " + std::to_string(kMaxSampleRate);
        else if (mode.bitsPerSample > kMaxBitsPerSample)
            beyond = std::to_string(mode.bitsPerSample) + " bits, at most " + std::to_string(kMaxBitsPerSample);
        else if (values.bufferMs > kMaxBufferMs)
            beyond = "audio_buffer_size " + std::to_string(values.bufferMs) + " ms, at most " + std::to_string(kMaxBufferMs);
        if (!beyond.empty()) {
            request.subject = device + ": " + beyond;
            return RequestError::BeyondEmulation;
        }
        const int modeRate = static_cast<int>(mode.sampleRate);
        // IAMBufferNegotiation gets nAvgBytesPerSec x audio_buffer_size / 1000 bytes; the driver
        // fills whole sample frames of it. 0 leaves the driver's own buffer.
        const int samples = values.bufferMs > 0
            ? static_cast<int>(std::max<std::int64_t>(1, std::int64_t(modeRate) * values.bufferMs / 1000))
            : kDefaultSamplesPerPacket;
        request.audio = AudioChoice{source.signal, source.toneHz, mode.channels, modeRate, mode.bitsPerSample, samples,
            source.faults, source.device};
        return RequestError::None;
    }
    request.subject = device + AudioRequestText(rate, size, channels);
    return RequestError::FormatNotOffered;
}

} // namespace

CaptureRequest ResolveCaptureRequest(const std::string& url, const AVDictionary* options)
{
    CaptureRequest request;
    DshowOptionValues values;
    request.error = ParseOptions(options, values, request);
    if (request.error != RequestError::None)
        return request;
    std::string videoName;
    std::string audioName;
    bool haveVideo = false;
    bool haveAudio = false;
    std::string::size_type start = 0;
    while (start <= url.size()) {
        const std::string::size_type colon = url.find(':', start);
        const std::string part = url.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        const bool isVideo = part.compare(0, 6, "video=") == 0;
        const bool isAudio = part.compare(0, 6, "audio=") == 0;
        if ((!isVideo && !isAudio) || part.size() == 6 || (isVideo && haveVideo) || (isAudio && haveAudio)) {
            request.error = RequestError::BadDeviceString;
            request.subject = url;
            return request;
        }
        (isVideo ? videoName : audioName) = part.substr(6);
        (isVideo ? haveVideo : haveAudio) = true;
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }

    if (haveVideo) {
        const std::optional<VideoSource> source = FindVideoSource(videoName);
        request.subject = "video=" + videoName;
        if (!source)
            request.error = RequestError::UnknownDevice;
        else if (source->faults.refuseOpen)
            request.error = RequestError::OpenRefused;
        else
            request.error = ChooseVideo(*source, options, values, request);
        if (request.error != RequestError::None)
            return request;
    }
    if (haveAudio) {
        const std::optional<AudioSource> source = FindAudioSource(audioName);
        request.subject = "audio=" + audioName;
        if (!source)
            request.error = RequestError::UnknownDevice;
        else if (source->faults.refuseOpen)
            request.error = RequestError::OpenRefused;
        else
            request.error = ChooseAudio(*source, values, request);
        if (request.error != RequestError::None)
            return request;
    }
    request.subject.clear();
    return request;
}

} // namespace CaptureSources
} // namespace Emulation
