/*
 * Describes a capture device as JSON and prints such a description as text. DescribeDeviceFormats
 * reads name, id, type and formats from the device alone; DescribeDevice adds the system settings,
 * for which it has to build a session. PrintDevice works purely from the JSON, so the key names
 * and the "numerator/denominator" form of the rates must stay in step between writer and reader.
 * Names are stored in the JSON as the device gives them and are escaped only on their way into the
 * text.
 */
#include "Hosting/DeviceDescription.h"

#include "CommandLine/FrameRateText.h"
#include "CommandLine/TextEscape.h"
#include "Hosting/PluginHost.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/IAudioCaptureSettings.h"
#include "CaptureInterfaces/IDeviceSystemSettings.h"
#include "CaptureInterfaces/IVideoCaptureSettings.h"
#include "Format/ChannelLayout.h"
#include "Format/IFormatCodecAudio.h"
#include "Format/IFormatCodecVideo.h"
#include "Format/SampleFmtRecord.h"

#include <QJsonArray>

#include <algorithm>
#include <exception>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace Kestrix {
namespace Capture {

using namespace Quenda::Kestrix;
namespace Proc = Quenda::Proc;

namespace {

QString Fraction(const FrameRate& rate)
{
    return QString::fromStdString(FractionText(rate));
}

// A missing or non-string value reads as an empty string, so an absent key prints as nothing
// instead of failing.
std::string Escaped(const QJsonValue& value)
{
    return EscapeText(value.toString().toStdString());
}

// The library's layout is converted to an FFmpeg channel mask and FFmpeg supplies the name: mask 3
// gives "stereo". A mask it cannot use, zero for one, ends as "unknown".
QString LayoutName(Proc::ChannelLayout layout)
{
    AVChannelLayout ffmpeg{};
    if (av_channel_layout_from_mask(&ffmpeg, Proc::ChannelLayoutMask(layout)) < 0)
        return "unknown";
    // FFmpeg cuts a longer description to fit and still terminates it, so the buffer can be
    // returned as a string.
    char name[64] = {};
    av_channel_layout_describe(&ffmpeg, name, sizeof(name));
    av_channel_layout_uninit(&ffmpeg);
    return name;
}

// Tries video, then audio, and falls back to an object with only a kind and a display name, so
// settings of another type still show up in the JSON.
QJsonObject DescribeSettings(const boost::intrusive_ptr<ICaptureSettings>& settings)
{
    if (auto* video = dynamic_cast<IVideoCaptureSettings*>(settings.get())) {
        const auto format = video->GetFormat();
        // The two arrays run in parallel: entry i of frame_rates_decimal is the same rate as entry
        // i of frame_rates. Both are filled in one pass to keep them aligned.
        QJsonArray rates;
        QJsonArray decimals;
        for (const auto& rate : video->GetFrameRates()) {
            rates.append(Fraction(rate));
            decimals.append(DecimalValue(rate));
        }
        return {{"kind", "video"}, {"display_name", QString::fromStdString(video->GetDisplayName())},
            {"width", static_cast<qint64>(format->GetWidth())}, {"height", static_cast<qint64>(format->GetHeight())},
            {"frame_rates", rates}, {"frame_rates_decimal", decimals}, {"frame_rate", Fraction(format->GetFrameRate())},
            {"frame_rate_decimal", DecimalValue(format->GetFrameRate())}};
    }
    if (auto* audio = dynamic_cast<IAudioCaptureSettings*>(settings.get())) {
        const auto format = audio->GetFormat();
        // Null means the settings name no sample format; PrintDevice tests for exactly this null
        // to print "any sample format".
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
    // Each kind contributes at most one unit, made from its first settings entry. A camera with a
    // microphone gives two units for one session, a plain microphone gives one.
    CaptureUnits units;
    for (const std::uint32_t kind : {CaptureType::CAPTURE_TYPE_VIDEO, CaptureType::CAPTURE_TYPE_AUDIO}) {
        const auto settings = device->GetSettings(kind);
        if (!settings.empty())
            units.emplace_back(device, settings.front());
    }
    QJsonArray list;
    // With no settings of either kind there is nothing to build a session from, so the host is not
    // asked.
    if (units.empty())
        return list;
    try {
        const auto session = host.CreateSession(units);
        // The list grows as the settings are read, so an exception here keeps the entries already
        // added.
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

// Needs no PluginHost and builds no session, which lets the watch command call it for each JSON
// event, including the one for a lost device.
QJsonObject DescribeDeviceFormats(const boost::intrusive_ptr<ICaptureDevice>& device)
{
    QJsonArray type;
    if (device->GetType() & CaptureType::CAPTURE_TYPE_VIDEO)
        type.append("video");
    if (device->GetType() & CaptureType::CAPTURE_TYPE_AUDIO)
        type.append("audio");
    QJsonArray settings;
    for (const auto& entry : device->GetSettings(CaptureType::CAPTURE_TYPE_AUDIO | CaptureType::CAPTURE_TYPE_VIDEO))
        settings.append(DescribeSettings(entry));
    return {{"name", QString::fromStdString(device->GetName())}, {"id", QString::fromStdString(device->GetId())},
        {"type", type}, {"settings", settings}};
}

QJsonObject DescribeDevice(PluginHost& host, const boost::intrusive_ptr<ICaptureDevice>& device)
{
    QJsonObject description = DescribeDeviceFormats(device);
    // The key is present even when the list is empty, so JSON readers of a full description can
    // rely on it.
    description["system_settings"] = DescribeSystemSettings(host, device);
    return description;
}

void PrintDevice(std::ostream& out, std::size_t index, const QJsonObject& device)
{
    QStringList type;
    for (const auto& kind : device["type"].toArray())
        type << kind.toString();
    out << "[" << index << "] " << Escaped(device["name"]) << "  (" << type.join("+").toStdString()
        << ")\n    id: " << Escaped(device["id"]) << "\n";
    // The order is that of the JSON array. An entry of kind "unknown" matches neither branch and
    // prints no line.
    for (const auto& value : device["settings"].toArray()) {
        const QJsonObject settings = value.toObject();
        if (settings["kind"] == "video") {
            // The decimal beside the exact fraction; either can be typed back to --video-format.
            auto rateText = [](const QJsonValue& fraction) {
                // Reads back what Fraction stored: "30000/1001" splits into 30000 and 1001. A
                // missing, unreadable or zero denominator becomes 1, so a bare "30" is taken as
                // 30/1 and no rate is built with a zero denominator.
                const QStringList parts = fraction.toString().split('/');
                return RateText(FrameRate(parts.value(0).toLongLong(), std::max(1LL, parts.value(1).toLongLong())));
            };
            std::string rates;
            for (const auto& rate : settings["frame_rates"].toArray())
                rates += (rates.empty() ? "" : ", ") + rateText(rate);
            out << "    video " << Escaped(settings["display_name"]) << "  rates " << rates << "  (now "
                << rateText(settings["frame_rate"]) << ")\n";
        } else if (settings["kind"] == "audio") {
            out << "    audio " << settings["channels"].toInt() << " ch (" << settings["layout"].toString().toStdString()
                << ")  " << settings["sample_rate"].toInt() << " Hz  "
                << (settings["sample_format"].isNull() ? std::string("any sample format")
                                                       : settings["sample_format"].toString().toStdString())
                << "\n";
        }
    }
    // An absent key converts to an empty array, so an object from DescribeDeviceFormats can be
    // printed too, just without this line.
    const QJsonArray system = device["system_settings"].toArray();
    if (!system.isEmpty()) {
        QStringList kinds;
        for (const auto& value : system)
            kinds << value.toObject()["kind"].toString();
        out << "    system settings: " << EscapeText(kinds.join(", ").toStdString()) << "\n";
    }
}

} // namespace Capture
} // namespace Kestrix
