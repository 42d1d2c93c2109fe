/*
 * Looks up the name, bits per pixel and plane count of a pixel format. The first Find builds a map
 * from libavutil's descriptors and later calls only read it, so a returned reference stays valid
 * until static destruction. A format outside the map raises FormatException with its number.
 */
#include "Format/PixFmtDescription.h"

#include "Format/FormatException.h"

#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include <map>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace Quenda {
namespace Proc {
namespace {

const std::map<int, PixFmtDescription>& Descriptions()
{
    // Built once from FFmpeg's own table, so every format a decoder can deliver has a name.
    static const std::map<int, PixFmtDescription> descriptions = [] {
        std::map<int, PixFmtDescription> table;
        // libavutil's list has no entry for "none", so it is added by hand; without it Find would
        // throw for a format not yet set.
        table.emplace(PIX_FMT_NONE, PixFmtDescription{PIX_FMT_NONE, "none", 0, 0});
        for (const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_next(nullptr); descriptor;
             descriptor = av_pix_fmt_desc_next(descriptor)) {
            const AVPixelFormat format = av_pix_fmt_desc_get_id(descriptor);
            // The cast keeps FFmpeg's number, so both enums must agree in value. For yuv420p the
            // two calls give 12 bits and 3 planes.
            table.emplace(format,
                PixFmtDescription{static_cast<PixFmt>(format), descriptor->name,
                    av_get_bits_per_pixel(descriptor), av_pix_fmt_count_planes(format)});
        }
        return table;
    }();
    return descriptions;
}

} // namespace

const PixFmtDescription& PixFmtDescription::Find(PixFmt format)
{
    const auto& descriptions = Descriptions();
    const auto found = descriptions.find(format);
    if (found != descriptions.end())
        return found->second;
    FormatException error;
    error << TagDescription("Unknown pixel format: " + std::to_string(static_cast<int>(format)));
    BOOST_THROW_EXCEPTION(error);
}

} // namespace Proc
} // namespace Quenda
