#include "CaptureRequest.h"

#include "SourceLookup.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/parseutils.h>
}

#include <algorithm>
#include <cerrno>
#include <climits>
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

// "N/D" and "N" exactly, since a driver's rate 10000000/333333 must not be rounded on the way;
// FFmpeg's named rates ("ntsc", "pal", ...) otherwise.
bool ParseRate(const char* text, AVRational& out)
{
    if (text == nullptr)
        return false;
    char* end = nullptr;
    errno = 0;
    const long long num = std::strtoll(text, &end, 10);
    long long den = 1;
    if (end != text && errno == 0 && *end == '/') {
        const char* denText = end + 1;
        den = std::strtoll(denText, &end, 10);
        if (end == denText || errno != 0)
            return false;
    }
    if (end != text && errno == 0 && *end == '\0') {
        if (num <= 0 || den <= 0)
            return false;
        int reducedNum = 0;
        int reducedDen = 0;
        if (!av_reduce(&reducedNum, &reducedDen, num, den, INT_MAX))
            return false;
        out = AVRational{reducedNum, reducedDen};
        return true;
    }
    return av_parse_video_rate(&out, text) >= 0 && out.num > 0 && out.den > 0;
}

std::int64_t IntervalOf(AVRational rate)
{
    return av_rescale(kIntervalUnitsPerSecond, rate.den, rate.num);
}

AVRational RateOf(std::int64_t interval)
{
    int num = 0;
    int den = 0;
    av_reduce(&num, &den, kIntervalUnitsPerSecond, interval, INT_MAX);
    return AVRational{num, den};
}

// A rate given as frames per second loses a unit of the driver's interval on the way (30000/1001
// is 333666.67 units), so the range is met with one unit of slack, as drivers do.
bool Offers(const VideoMode& mode, std::int64_t interval)
{
    return mode.minFrameInterval > 0 && interval >= mode.minFrameInterval - 1 && interval <= mode.maxFrameInterval + 1;
}

RequestError ChooseVideo(const VideoSource& source, const AVDictionary* options, CaptureRequest& request)
{
    const char* sizeText = Value(options, "video_size");
    const char* rateText = Value(options, "framerate");
    int width = 0;
    int height = 0;
    AVRational rate{0, 1};
    if (sizeText != nullptr && (av_parse_video_size(&width, &height, sizeText) < 0 || width <= 0 || height <= 0)) {
        request.subject = "video_size";
        return RequestError::BadOption;
    }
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
    if (rateText != nullptr && !ParsePositive(rateText, 768000, rate)) {
        request.subject = "sample_rate";
        return RequestError::BadOption;
    }
    if (channelsText != nullptr && !ParsePositive(channelsText, 64, channels)) {
        request.subject = "channels";
        return RequestError::BadOption;
    }
    if (bufferText != nullptr && !ParsePositive(bufferText, kMaxBufferMs, bufferMs)) {
        request.subject = "audio_buffer_size";
        return RequestError::BadOption;
    }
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
