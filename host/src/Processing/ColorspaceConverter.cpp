/*
 * Replaces the caller's frame with one in an allowed pixel format when it needs conversion.
 * Process asks PassesUnchanged first, then reuses or rebuilds the FrameConversion, converts, and
 * wraps the result in a new data object with the old timing.
 */
#include "ColorspaceConverter.h"

#include "CaptureInterfaces/Constant.h"
#include "MediaData/DataVideoFF.h"
#include "Processing/ProcessorException.h"

#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include <algorithm>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace Quenda {
namespace Proc {

// This list does not go through the check in SetSettings, so the constant must keep a valid first
// entry.
ColorspaceConverter::ColorspaceConverter(const std::string& implName)
    : implName(implName), settings(Kestrix::Constant::AllowedPixelFormats, true)
{
}

ColorspaceConverter::~ColorspaceConverter() = default;

std::string ColorspaceConverter::GetClassId() const
{
    return SettingsColorspaceConverter::CLASS_ID;
}

void ColorspaceConverter::SetSettings(const SettingsColorspaceConverter& newSettings)
{
    // Only the first entry is a conversion target; the others are merely compared. A refused call
    // leaves the old settings in force.
    if (newSettings.allowedFormats.empty()
        || !av_pix_fmt_desc_get(static_cast<AVPixelFormat>(newSettings.allowedFormats.front()))) {
        ProcessorException error;
        error << TagDescription("Colorspace converter needs a pixel format to convert to");
        BOOST_THROW_EXCEPTION(error);
    }
    settings = newSettings;
    conversion.reset();
}

bool ColorspaceConverter::PassesUnchanged(PixFmt format) const
{
    const auto& allowed = settings.allowedFormats;
    // With yuv420p and nv12 listed, an nv12 frame passes here, but is converted to yuv420p when
    // passThrough is off.
    if (settings.passThrough)
        return std::find(allowed.begin(), allowed.end(), format) != allowed.end();
    return format == allowed.front();
}

void ColorspaceConverter::Process(boost::intrusive_ptr<IDataVideo>& data)
{
    if (!data || PassesUnchanged(data->GetPixelFormat()))
        return;
    const AVFrame& frame = *data->GetFrame();
    const auto source = static_cast<AVPixelFormat>(frame.format);
    const auto target = static_cast<AVPixelFormat>(settings.allowedFormats.front());
    const bool fullRange = FrameConversion::IsFullRange(frame);
    // Range is compared as well, so a stream whose range tag changes midway gets a new conversion.
    if (!conversion || !conversion->Matches(source, frame.width, frame.height, target, fullRange))
        conversion.reset(new FrameConversion(source, frame.width, frame.height, target, fullRange));

    const FramePtr converted = conversion->Convert(frame);
    boost::intrusive_ptr<IDataVideo> result = DataVideoFF::Create(converted.get(), data->GetFrameInfo());
    result->SetDuration(data->GetDuration());
    result->SetTimestamp(data->GetTimestamp());
    // Assigned last, since frame refers into the old object; if a step above throws, the caller
    // still has its original frame.
    data = result;
}

} // namespace Proc
} // namespace Quenda
