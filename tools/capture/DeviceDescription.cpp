/*
 * Turns a capture device into a JSON object, and that object into indented text, so both forms of
 * a device listing rest on one description. DescribeDevice gathers type, formats and system
 * settings through the local helpers; PrintDevice reads only the resulting JSON and never touches
 * a device. The key names and the null sample format are thus a contract between the two halves: a
 * key renamed in one must be renamed in the other, because a missing key reads as empty instead of
 * failing.
 */
#include "DeviceDescription.h"

#include "PluginHost.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/IAudioCaptureSettings.h"
#include "CaptureInterfaces/IDeviceSystemSettings.h"
#include "CaptureInterfaces/IVideoCaptureSettings.h"
#include "Format/ChannelLayout.h"
#include "Format/IFormatCodecAudio.h"
#include "Format/IFormatCodecVideo.h"
#include "Format/SampleFmtRecord.h"

#include <QJsonArray>

#include <exception>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace Kestrix {
namespace Capture {

using namespace Quenda::Kestrix;
namespace Proc = Quenda::Proc;

namespace {

// boost::rational keeps its fractions reduced, so 60/2 comes out as "30/1", while 30000/1001 stays
// exact.
QString RateText(const boost::rational<long long>& rate)
{
    return QString("%1/%2").arg(rate.numerator()).arg(rate.denominator());
}

// Goes through FFmpeg's channel mask: a mask of 3, front left and front right, is described as
// "stereo". A mask FFmpeg rejects, such as zero, gives "unknown".
QString LayoutName(Proc::ChannelLayout layout)
{
    AVChannelLayout ffmpeg{};
    if (av_channel_layout_from_mask(&ffmpeg, Proc::ChannelLayoutMask(layout)) < 0)
        return "unknown";
    char name[64] = {};
    av_channel_layout_describe(&ffmpeg, name, sizeof(name));
    av_channel_layout_uninit(&ffmpeg);
    return name;
}

// The runtime type of the settings decides which keys the object has, and "kind" tells a reader
// which set to expect. Settings that are neither video nor audio still yield an object with their
// display name.
QJsonObject DescribeSettings(const boost::intrusive_ptr<ICaptureSettings>& settings)
{
    // The cast gives a borrowed pointer; the intrusive_ptr passed in keeps the object alive while
    // it is used.
    if (auto* video = dynamic_cast<IVideoCaptureSettings*>(settings.get())) {
        const auto format = video->GetFormat();
        QJsonArray rates;
        for (const auto& rate : video->GetFrameRates())
            rates.append(RateText(rate));
        return {{"kind", "video"}, {"display_name", QString::fromStdString(video->GetDisplayName())},
            {"width", static_cast<qint64>(format->GetWidth())}, {"height", static_cast<qint64>(format->GetHeight())},
            {"frame_rates", rates}, {"frame_rate", RateText(format->GetFrameRate())}};
    }
    if (auto* audio = dynamic_cast<IAudioCaptureSettings*>(settings.get())) {
        const auto format = audio->GetFormat();
        // SAMPLE_FMT_NONE stays JSON null, which PrintDevice shows as "any sample format". The
        // record lookup runs only for an actual format.
        QJsonValue sampleFormat = QJsonValue::Null;
        if (format->GetSampleFormat() != Proc::SAMPLE_FMT_NONE)
            sampleFormat = QString::fromStdString(Proc::SampleFmtRecord::Find(format->GetSampleFormat()).name);
        return {{"kind", "audio"}, {"channels", format->GetChannels()},
            {"layout", LayoutName(format->GetChannelLayout())}, {"sample_rate", format->GetSampleRate()},
            {"sample_format", sampleFormat}};
    }
    return {{"kind", "unknown"}, {"display_name", QString::fromStdString(settings->GetDisplayName())}};
}

// A session built on the device (never started) finds its system settings.
QJsonArray DescribeSystemSettings(PluginHost& host, const boost::intrusive_ptr<ICaptureDevice>& device)
{
    // Takes the first settings entry of each kind the device offers, so a device with video and
    // audio gets one session over two units.
    CaptureUnits units;
    for (const std::uint32_t kind : {CaptureType::CAPTURE_TYPE_VIDEO, CaptureType::CAPTURE_TYPE_AUDIO}) {
        const auto settings = device->GetSettings(kind);
        if (!settings.empty())
            units.emplace_back(device, settings.front());
    }
    QJsonArray list;
    if (units.empty())
        return list;
    try {
        const auto session = host.CreateSession(units);
        // Entries appended before an exception stay in the list, so a failure partway through
        // gives a shorter list, not an empty one.
        for (const auto& settings : session->GetSystemSettings()) {
            list.append(QJsonObject{
                {"kind", QString::fromStdString(IDeviceSystemSettings::GetTypeName(settings->GetSettingsType()))},
                {"display_name", QString::fromStdString(settings->GetDisplayName())}});
        }
    } catch (const std::exception&) {
        // A device a session refuses has no system settings to show; the listing goes on.
    }
    return list;
}

} // namespace

QJsonObject DescribeDevice(PluginHost& host, const boost::intrusive_ptr<ICaptureDevice>& device)
{
    // The device type is a set of bits: with both set the array is ["video", "audio"], which
    // PrintDevice joins to "video+audio".
    QJsonArray type;
    if (device->GetType() & CaptureType::CAPTURE_TYPE_VIDEO)
        type.append("video");
    if (device->GetType() & CaptureType::CAPTURE_TYPE_AUDIO)
        type.append("audio");
    QJsonArray settings;
    for (const auto& entry : device->GetSettings(CaptureType::CAPTURE_TYPE_AUDIO | CaptureType::CAPTURE_TYPE_VIDEO))
        settings.append(DescribeSettings(entry));
    return {{"name", QString::fromStdString(device->GetName())}, {"id", QString::fromStdString(device->GetId())},
        {"type", type}, {"settings", settings}, {"system_settings", DescribeSystemSettings(host, device)}};
}

void PrintDevice(std::ostream& out, std::size_t index, const QJsonObject& device)
{
    QStringList type;
    for (const auto& kind : device["type"].toArray())
        type << kind.toString();
    out << "[" << index << "] " << device["name"].toString().toStdString() << "  (" << type.join("+").toStdString()
        << ")\n    id: " << device["id"].toString().toStdString() << "\n";
    // Settings of kind "unknown" match neither branch, so they appear in the JSON but not in this
    // text.
    for (const auto& value : device["settings"].toArray()) {
        const QJsonObject settings = value.toObject();
        if (settings["kind"] == "video") {
            QStringList rates;
            for (const auto& rate : settings["frame_rates"].toArray())
                rates << rate.toString();
            out << "    video " << settings["display_name"].toString().toStdString() << "  rates "
                << rates.join(", ").toStdString() << "  (now " << settings["frame_rate"].toString().toStdString()
                << ")\n";
        } else if (settings["kind"] == "audio") {
            out << "    audio " << settings["channels"].toInt() << " ch (" << settings["layout"].toString().toStdString()
                << ")  " << settings["sample_rate"].toInt() << " Hz  "
                << (settings["sample_format"].isNull() ? std::string("any sample format")
                                                       : settings["sample_format"].toString().toStdString())
                << "\n";
        }
    }
    const QJsonArray system = device["system_settings"].toArray();
    if (!system.isEmpty()) {
        QStringList kinds;
        for (const auto& value : system)
            kinds << value.toObject()["kind"].toString();
        out << "    system settings: " << kinds.join(", ").toStdString() << "\n";
    }
}

} // namespace Capture
} // namespace Kestrix
