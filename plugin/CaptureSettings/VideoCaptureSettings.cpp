/*
 * Turns the capability records of a video pin into a map from frame size to frame rates, and wraps
 * one map entry as a settings object. Enumeration runs first and fills the map through the filter;
 * Create then takes one entry of it. Each object keeps its own copy of the entry and a format
 * object preset to the highest rate. SetFrameRate later changes that same format object, which
 * GetFormat hands out and GetDisplayName reads.
 */
#include "CaptureSettings/VideoCaptureSettings.h"

#include "CaptureInterfaces/CaptureType.h"
#include "Format/IFormatCodecVideo.h"
#include "Platform/DShow.h"
#include "SafeTypes/ComPtr.h"
#include "SafeTypes/DShowMoniker.h"
#include "CaptureSettings/StreamCapabilities.h"
#include "CaptureSession/FrameRateOption.h"
#include "SafeTypes/SafeMediaType.h"
#include "core/Raise.h"

#include <boost/format.hpp>
#include <glog/logging.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Quenda {
namespace Kestrix {
namespace DShow {

void VideoCaptureSettings::EnumerateCapabilities(Pin pin, VideoFormatMap& map)
{
    std::optional<StreamCapabilities> capabilities = StreamCapabilities::Open(pin, sizeof(VIDEO_STREAM_CONFIG_CAPS));
    if (!capabilities)
        return;
    VLOG(30) << "Enumerating pin capabilities...";
    for (int i = 0; i < capabilities->Count(); ++i) {
        SafeMediaType mediaType;
        // A failed read ends the enumeration but keeps what earlier records added; the unusable
        // records below are only skipped.
        if (!capabilities->Read(i, mediaType))
            break;
        // Size and rates come from the capability record, so the format block is never read.
        const GUID& formatType = mediaType->formattype;
        if (formatType != FORMAT_VideoInfo && formatType != FORMAT_VideoInfo2) {
            LOG(WARNING) << "Cannot get header format #" << i;
            continue;
        }
        VIDEO_STREAM_CONFIG_CAPS caps;
        // The record is a plain byte buffer, so it is copied into a properly aligned struct. Open
        // has already refused records shorter than this struct.
        std::memcpy(&caps, capabilities->RecordData(), sizeof(caps));
        // A rate is the reciprocal of its interval, so zero at either end gives no finite rate.
        if (caps.MaxFrameInterval == 0 || caps.MinFrameInterval == 0) {
            LOG(WARNING) << "Invalid frame interval #" << i;
            continue;
        }
        // A driver that names its intervals the wrong way round still has the same range.
        // An edge whose interval no "framerate" text gives back would be listed and then refused
        // by the capture input, so the nearest interval inside the range that one does is listed.
        const REFERENCE_TIME shortest = std::min(caps.MinFrameInterval, caps.MaxFrameInterval);
        const REFERENCE_TIME longest = std::max(caps.MinFrameInterval, caps.MaxFrameInterval);
        // Intervals count 100 ns units, so the shortest one gives the highest rate: 333333 and
        // 2000000 span about 30 down to 5 frames per second.
        const Rate highest = OpenableEdgeRate(shortest, longest);
        const Rate lowest = OpenableEdgeRate(longest, shortest);
        VideoCaptureSettingsFilter::Process(static_cast<unsigned>(caps.MaxOutputSize.cx),
            static_cast<unsigned>(caps.MaxOutputSize.cy), std::make_pair(lowest, highest), map);
    }
    VLOG(30) << "Enumerating pin capabilities done";
}

boost::intrusive_ptr<IVideoCaptureSettingsDShow> VideoCaptureSettings::Create(const VideoFormatMap::value_type& entry)
{
    return boost::intrusive_ptr<IVideoCaptureSettingsDShow>(new VideoCaptureSettings(entry, false));
}

// Starts from the stored entry, not the current format, so a rate picked through SetFrameRate is
// not carried over.
boost::intrusive_ptr<IVideoCaptureSettingsDShow> VideoCaptureSettings::CloneAsDefault() const
{
    return boost::intrusive_ptr<IVideoCaptureSettingsDShow>(new VideoCaptureSettings(entry, true));
}

VideoCaptureSettings::VideoCaptureSettings(const VideoFormatMap::value_type& entry, bool isDefault)
    : format(Proc::IFormatCodecVideo::Create()), rates(entry.second), entry(entry), isDefault(isDefault)
{
    // Must come before rbegin() is dereferenced below, which is undefined on an empty set.
    if (rates.empty()) {
        KESTRIX_RAISE_LOGIC((boost::format("No frame rate offered for %1%x%2%") % entry.first.first
            % entry.first.second).str());
    }
    format->SetPixelFormat(Proc::PIX_FMT_NONE);
    format->InitByPixelAspect(entry.first.first, entry.first.second, 1, 1);
    // The set is ordered ascending, so its last element is the highest rate: 30 for {15, 30}.
    format->SetFrameRate(*rates.rbegin());
    if (VLOG_IS_ON(30)) {
        const Rate rate = format->GetFrameRate();
        // Converted before dividing because integer division would log 30000/1001 as 29 instead of
        // about 29.97.
        const double perSecond = static_cast<double>(rate.numerator()) / static_cast<double>(rate.denominator());
        VLOG(30) << (boost::format("%1%x%2%, %3% Hz") % format->GetWidth() % format->GetHeight() % perSecond).str()
                 << " created";
    }
}

VideoCaptureSettings::~VideoCaptureSettings() = default;

std::string VideoCaptureSettings::GetDisplayName()
{
    return (boost::format(DISPLAY_NAME_FORMAT) % format->GetWidth() % format->GetHeight()).str();
}

std::uint32_t VideoCaptureSettings::GetType()
{
    return CaptureType::CAPTURE_TYPE_VIDEO;
}

bool VideoCaptureSettings::IsDefault() const
{
    return isDefault;
}

boost::intrusive_ptr<Proc::IFormatCodecVideo> VideoCaptureSettings::GetFormat()
{
    return format;
}

std::vector<VideoCaptureSettings::Rate> VideoCaptureSettings::GetFrameRates()
{
    return std::vector<Rate>(rates.begin(), rates.end());
}

void VideoCaptureSettings::SetFrameRate(const Rate& rate)
{
    // Rationals compare exactly in lowest terms: 60/2 finds 30, but 30 does not find 30000/1001.
    const auto offered = rates.find(rate);
    if (offered != rates.end())
        format->SetFrameRate(*offered);
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
