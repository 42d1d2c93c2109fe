/*
 * Turns a command's device and format options into (device, settings) pairs, and throws RunError
 * with what is on offer when nothing fits. SelectUnits picks one device for each wanted capture
 * type, through SelectDevice when the user named one and otherwise the first in the list, then
 * passes it to the video or audio settings search. The settings come straight from the device's
 * GetSettings, and a requested frame rate is set on the chosen object before it is returned. No
 * state is kept between calls.
 */
#include "Hosting/DeviceSelection.h"

#include "CommandLine/FrameRateText.h"
#include "CommandLine/TextEscape.h"
#include "CommandLine/ToolError.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/IAudioCaptureSettings.h"
#include "CaptureInterfaces/IVideoCaptureSettings.h"
#include "Format/IFormatCodecAudio.h"
#include "Format/IFormatCodecVideo.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include <QString>

namespace Kestrix {
namespace Capture {

using namespace Quenda::Kestrix;
using Rate = FrameRate;

namespace {

// Compares the whole value rather than testing bits, so 0 or a mask of several types gives an
// empty string.
const char* KindName(std::uint32_t kind)
{
    return kind == CaptureType::CAPTURE_TYPE_VIDEO ? "video" : kind == CaptureType::CAPTURE_TYPE_AUDIO ? "audio" : "";
}

// At most five digits, so std::stoul cannot overflow on what passes: "99999" is an index, "100000"
// can only be an id or a name. The unsigned char parameter matters because isdigit is undefined
// for negative char values.
bool IsIndex(const std::string& text)
{
    return !text.empty() && text.size() < 6
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string Quoted(const std::string& text)
{
    return "\"" + EscapeText(text) + "\"";
}

// A bit test, so a device offering both video and audio passes for either kind.
bool OfKind(const boost::intrusive_ptr<ICaptureDevice>& device, std::uint32_t kind)
{
    return kind == 0 || (device->GetType() & kind) != 0;
}

// "0 \"Bench Camera\", 2 \"Desk Camera\"": the devices of a list, by their index in all devices.
std::string Listed(const DeviceList& devices, const std::vector<std::size_t>& indices)
{
    std::string text;
    for (const std::size_t i : indices)
        text += (text.empty() ? "" : ", ") + std::to_string(i) + " " + Quoted(devices[i]->GetName());
    return text;
}

// Null when the settings are of another kind, which callers check before use. The result holds a
// reference of its own.
boost::intrusive_ptr<IVideoCaptureSettings> AsVideo(const boost::intrusive_ptr<ICaptureSettings>& settings)
{
    return boost::intrusive_ptr<IVideoCaptureSettings>(dynamic_cast<IVideoCaptureSettings*>(settings.get()));
}

boost::intrusive_ptr<IAudioCaptureSettings> AsAudio(const boost::intrusive_ptr<ICaptureSettings>& settings)
{
    return boost::intrusive_ptr<IAudioCaptureSettings>(dynamic_cast<IAudioCaptureSettings*>(settings.get()));
}

boost::intrusive_ptr<ICaptureSettings> SelectVideoSettings(
    const boost::intrusive_ptr<ICaptureDevice>& device, const Options& options)
{
    // The default flag is only added to the mask; what it changes in the list is up to the device.
    const std::uint32_t mask = CaptureType::CAPTURE_TYPE_VIDEO | (options.defaultFormat ? std::uint32_t(CaptureType::CAPTURE_TYPE_DEFAULT) : 0u);
    const auto all = device->GetSettings(mask);
    if (all.empty())
        throw RunError("video device " + Quoted(device->GetName()) + " offers no video format");
    // Without a requested format the first settings object is taken as it is, frame rate included.
    if (!options.videoFormat)
        return all.front();
    const VideoFormatChoice& wanted = *options.videoFormat;
    const std::string sizeText = std::to_string(wanted.width) + "x" + std::to_string(wanted.height);
    for (const auto& settings : all) {
        const auto video = AsVideo(settings);
        const auto format = video ? video->GetFormat() : nullptr;
        if (!format || format->GetWidth() != wanted.width || format->GetHeight() != wanted.height)
            continue;
        // A numerator of 0 means a size without a rate: the first settings object of that size is
        // returned with its rate untouched.
        if (wanted.rateNum == 0)
            return settings;
        const Rate rate(wanted.rateNum, wanted.rateDen);
        const auto rates = video->GetFrameRates();
        const auto matched = MatchRate(rates, rate);
        if (!matched) {
            std::string offered;
            for (const Rate& r : rates)
                offered += (offered.empty() ? "" : ", ") + RateText(r);
            throw RunError("video device " + Quoted(device->GetName()) + " does not offer " + sizeText + " at "
                + RateText(rate) + " fps (offered at " + sizeText + ": " + offered + ")");
        }
        // Sets what MatchRate returned, not the rate as typed, and sets it on the settings object
        // itself, so the choice travels with the returned pointer.
        video->SetFrameRate(*matched);
        return settings;
    }
    throw RunError("video device " + Quoted(device->GetName()) + " does not offer " + sizeText + " (offered: "
        + DescribeVideoFormats(device) + ")");
}

// Works like the video search, but compares the channel count alone; the other audio properties
// are whatever the first matching settings object has.
boost::intrusive_ptr<ICaptureSettings> SelectAudioSettings(
    const boost::intrusive_ptr<ICaptureDevice>& device, const Options& options)
{
    const std::uint32_t mask = CaptureType::CAPTURE_TYPE_AUDIO | (options.defaultFormat ? std::uint32_t(CaptureType::CAPTURE_TYPE_DEFAULT) : 0u);
    const auto all = device->GetSettings(mask);
    if (all.empty())
        throw RunError("audio device " + Quoted(device->GetName()) + " offers no audio format");
    if (!options.audioChannels)
        return all.front();
    // Filled while searching, so it is complete once the loop ends without a match. Counts are not
    // merged: two stereo formats read "2, 2".
    std::string offered;
    for (const auto& settings : all) {
        const auto audio = AsAudio(settings);
        const auto format = audio ? audio->GetFormat() : nullptr;
        if (!format)
            continue;
        if (format->GetChannels() == *options.audioChannels)
            return settings;
        offered += (offered.empty() ? "" : ", ") + std::to_string(format->GetChannels());
    }
    throw RunError("audio device " + Quoted(device->GetName()) + " does not offer " + std::to_string(*options.audioChannels)
        + " channels (offered: " + offered + ")");
}

} // namespace

// Tries index, id, full name and part of a name in that order, and the first rule that fits wins.
// With 0 "Bench Camera" and 1 "Desk Camera", "1" and "desk" both give the second device, while
// "camera" matches two and throws.
boost::intrusive_ptr<ICaptureDevice> SelectDevice(const DeviceList& devices, const std::string& wanted, std::uint32_t kind)
{
    if (IsIndex(wanted)) {
        const std::size_t index = std::stoul(wanted);
        // An index out of range or of the wrong kind falls through instead of failing, since "7"
        // may also be an id or part of "Camera 7".
        if (index < devices.size() && OfKind(devices[index], kind))
            return devices[index];
    }
    for (const auto& device : devices) {
        if (OfKind(device, kind) && device->GetId() == wanted)
            return device;
    }
    // Of several devices with the same full name the first wins; the others remain reachable by
    // index or id.
    for (const auto& device : devices) {
        if (OfKind(device, kind) && device->GetName() == wanted)
            return device;
    }
    // A part of the name, whatever its case, when it names one device.
    const QString part = QString::fromStdString(wanted);
    std::vector<std::size_t> candidates;
    std::vector<std::size_t> known;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (!OfKind(devices[i], kind))
            continue;
        known.push_back(i);
        // QString::contains is true for an empty part, so without the isEmpty test an empty
        // request would match every device and silently pick a lone one.
        if (!part.isEmpty() && QString::fromStdString(devices[i]->GetName()).contains(part, Qt::CaseInsensitive))
            candidates.push_back(i);
    }
    if (candidates.size() == 1)
        return devices[candidates.front()];
    const std::string what = std::string(kind != 0 ? KindName(kind) + std::string(" ") : "") + "device " + Quoted(wanted);
    if (candidates.size() > 1)
        throw RunError(what + " is ambiguous: it matches " + Listed(devices, candidates)
            + " (give the index, the id or more of the name)");
    throw RunError("no " + what + " (" + (known.empty() ? "there is none" : "there are " + Listed(devices, known)) + ")");
}

// Gives at most two pairs, video before audio, and none when both are switched off. A device
// offering both types can appear in both pairs.
CaptureUnits SelectUnits(const DeviceList& devices, const Options& options, bool wantAudio)
{
    CaptureUnits units;
    // Throws rather than returning null, so the settings searches below can use the device
    // unchecked.
    auto first = [&](std::uint32_t kind) -> boost::intrusive_ptr<ICaptureDevice> {
        for (const auto& device : devices) {
            if ((device->GetType() & kind) != 0)
                return device;
        }
        throw RunError(std::string("there is no ") + KindName(kind) + " device (see 'devices'; --no-" + KindName(kind)
            + " records without one)");
    };
    if (!options.noVideo) {
        const auto device = options.video ? SelectDevice(devices, *options.video, CaptureType::CAPTURE_TYPE_VIDEO)
                                          : first(CaptureType::CAPTURE_TYPE_VIDEO);
        units.emplace_back(device, SelectVideoSettings(device, options));
    }
    if (wantAudio && !options.noAudio) {
        const auto device = options.audio ? SelectDevice(devices, *options.audio, CaptureType::CAPTURE_TYPE_AUDIO)
                                          : first(CaptureType::CAPTURE_TYPE_AUDIO);
        units.emplace_back(device, SelectAudioSettings(device, options));
    }
    return units;
}

std::string DescribeVideoFormats(const boost::intrusive_ptr<ICaptureDevice>& device)
{
    std::ostringstream text;
    bool firstFormat = true;
    for (const auto& settings : device->GetSettings(CaptureType::CAPTURE_TYPE_VIDEO)) {
        const auto video = AsVideo(settings);
        const auto format = video ? video->GetFormat() : nullptr;
        if (!format)
            continue;
        // The separator goes in front of an entry and the flag changes only after one is written,
        // so skipped settings leave no stray "; ".
        text << (firstFormat ? "" : "; ") << format->GetWidth() << "x" << format->GetHeight() << " at ";
        firstFormat = false;
        bool firstRate = true;
        for (const Rate& rate : video->GetFrameRates()) {
            text << (firstRate ? "" : ", ") << RateText(rate);
            firstRate = false;
        }
    }
    return text.str();
}

} // namespace Capture
} // namespace Kestrix
