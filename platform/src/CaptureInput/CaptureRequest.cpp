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

namespace Emulation {
namespace CaptureSources {

namespace {

constexpr std::int64_t kIntervalUnitsPerSecond = 10000000;
constexpr int kDefaultSamplesPerPacket = 1024;
constexpr long kMaxBufferMs = 10000;

const char* Value(const AVDictionary* options, const char* key)
{
    const AVDictionaryEntry* entry = av_dict_get(options, key, nullptr, 0);
    return entry != nullptr ? entry->value : nullptr;
}

// The dshow input's options of these kinds as its option table declares them: FFmpeg's option
// parser sets them before the input sees the opening and answers text it cannot read with
// EINVAL, a number outside the option's range with ERANGE. What it takes the input judges.
struct DshowOptionValues {
    const AVClass* avClass;
    int size[2];
    int sampleRate;
    int channels;
    int bufferMs;
};

AVOption DshowOption(const char* name, std::size_t offset, AVOptionType type)
{
    AVOption option{};
    option.name = name;
    option.offset = static_cast<int>(offset);
    option.type = type;
    option.max = type == AV_OPT_TYPE_INT ? INT_MAX : 0;
    option.flags = AV_OPT_FLAG_DECODING_PARAM;
    return option;
}

int OptionParserVerdict(const char* key, const char* text)
{
    static const AVOption options[] = {
        DshowOption("video_size", offsetof(DshowOptionValues, size), AV_OPT_TYPE_IMAGE_SIZE),
        DshowOption("sample_rate", offsetof(DshowOptionValues, sampleRate), AV_OPT_TYPE_INT),
        DshowOption("channels", offsetof(DshowOptionValues, channels), AV_OPT_TYPE_INT),
        DshowOption("audio_buffer_size", offsetof(DshowOptionValues, bufferMs), AV_OPT_TYPE_INT),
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
    DshowOptionValues values{};
    values.avClass = &optionClass;
    return av_opt_set(&values, key, text, 0);
}

RequestError RefuseOption(const char* key, const char* text, CaptureRequest& request)
{
    request.subject = key;
    const int verdict = OptionParserVerdict(key, text);
    request.optionParserError = verdict < 0 ? verdict : 0;
    return RequestError::BadOption;
}

bool ParsePositive(const char* text, long limit, long& out)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value <= 0 || value > limit)
        return false;
    out = value;
    return true;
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

RequestError ChooseVideo(const VideoSource& source, const AVDictionary* options, CaptureRequest& request)
{
    const char* sizeText = Value(options, "video_size");
    const char* rateText = Value(options, "framerate");
    int width = 0;
    int height = 0;
    AVRational rate{0, 1};
    if (sizeText != nullptr && (av_parse_video_size(&width, &height, sizeText) < 0 || width <= 0 || height <= 0))
        return RefuseOption("video_size", sizeText, request);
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

RequestError ChooseAudio(const AudioSource& source, const AVDictionary* options, CaptureRequest& request)
{
    const char* rateText = Value(options, "sample_rate");
    const char* channelsText = Value(options, "channels");
    const char* bufferText = Value(options, "audio_buffer_size");
    long rate = 0;
    long channels = 0;
    long bufferMs = 0;
    if (rateText != nullptr && !ParsePositive(rateText, 768000, rate))
        return RefuseOption("sample_rate", rateText, request);
    if (channelsText != nullptr && !ParsePositive(channelsText, 64, channels))
        return RefuseOption("channels", channelsText, request);
    if (bufferText != nullptr && !ParsePositive(bufferText, kMaxBufferMs, bufferMs))
        return RefuseOption("audio_buffer_size", bufferText, request);
    for (const AudioMode& mode : source.modes) {
        if (rateText != nullptr && (rate < mode.minSampleRate || rate > mode.maxSampleRate))
            continue;
        if (channelsText != nullptr && (channels < mode.minChannels || channels > mode.maxChannels))
            continue;
        const int chosenRate = rateText != nullptr ? int(rate) : mode.sampleRate;
        const int chosenChannels = channelsText != nullptr ? int(channels) : mode.channels;
        if (chosenRate <= 0 || chosenChannels <= 0 || chosenChannels > 64)
            continue;
        const int samples = bufferText != nullptr
            ? static_cast<int>(std::max<std::int64_t>(1, std::int64_t(chosenRate) * bufferMs / 1000))
            : kDefaultSamplesPerPacket;
        request.audio = AudioChoice{source.signal, source.toneHz, chosenChannels, chosenRate, mode.bitsPerSample,
            samples, source.faults, source.device};
        return RequestError::None;
    }
    request.subject = rateText != nullptr ? "sample_rate" : "channels";
    return RequestError::FormatNotOffered;
}

} // namespace

CaptureRequest ResolveCaptureRequest(const std::string& url, const AVDictionary* options)
{
    CaptureRequest request;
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
            request.error = ChooseVideo(*source, options, request);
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
            request.error = ChooseAudio(*source, options, request);
        if (request.error != RequestError::None)
            return request;
    }
    request.subject.clear();
    return request;
}

} // namespace CaptureSources
} // namespace Emulation
