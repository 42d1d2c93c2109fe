/*
 * Finds the libyuv function for a pair of pixel formats. libyuv's functions differ in their
 * parameters, so small adapters unpack two AVFrames into planes and strides and give every table
 * entry the same signature. The adapters pass on libyuv's result, 0 for success. The target's
 * planes must already be laid out for the source's size, as FrameConversion::Convert does.
 */
#include "LibyuvConversions.h"

#include <libyuv.h>

#include <cstdint>

namespace Quenda {
namespace Proc {
namespace {

typedef int (*PackedToI420)(const std::uint8_t*, int, std::uint8_t*, int, std::uint8_t*, int,
    std::uint8_t*, int, int, int);
typedef int (*PackedToNV12)(const std::uint8_t*, int, std::uint8_t*, int, std::uint8_t*, int, int, int);

// The libyuv function is a template argument, so each instance is a plain function whose address
// fits the table. The packed source has one plane, the target three.
template <PackedToI420 convert>
int ToI420(const AVFrame& s, AVFrame& t)
{
    return convert(s.data[0], s.linesize[0], t.data[0], t.linesize[0], t.data[1], t.linesize[1],
        t.data[2], t.linesize[2], s.width, s.height);
}

// The target's second plane holds U and V interleaved, so there is no third to pass.
template <PackedToNV12 convert>
int ToNV12(const AVFrame& s, AVFrame& t)
{
    return convert(s.data[0], s.linesize[0], t.data[0], t.linesize[0], t.data[1], t.linesize[1],
        s.width, s.height);
}

int NV12ToI420(const AVFrame& s, AVFrame& t)
{
    return libyuv::NV12ToI420(s.data[0], s.linesize[0], s.data[1], s.linesize[1], t.data[0],
        t.linesize[0], t.data[1], t.linesize[1], t.data[2], t.linesize[2], s.width, s.height);
}

int I420ToNV12(const AVFrame& s, AVFrame& t)
{
    return libyuv::I420ToNV12(s.data[0], s.linesize[0], s.data[1], s.linesize[1], s.data[2],
        s.linesize[2], t.data[0], t.linesize[0], t.data[1], t.linesize[1], s.width, s.height);
}

struct Entry {
    AVPixelFormat source;
    AVPixelFormat target;
    LibyuvConversion convert;
};

// libyuv names 32-bit formats by their little-endian word, FFmpeg by bytes in memory: libyuv's
// ARGB lies as B, G, R, A, which is FFmpeg's BGRA. Likewise its RGB24 is BGR24 and its RAW is
// RGB24. BGR0 and RGB0 share the converters of BGRA and RGBA, since the fourth byte plays no part
// in the YUV result.
const Entry entries[] = {
    {AV_PIX_FMT_YUYV422, AV_PIX_FMT_YUV420P, &ToI420<libyuv::YUY2ToI420>},
    {AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUV420P, &ToI420<libyuv::UYVYToI420>},
    {AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P, &NV12ToI420},
    {AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P, &ToI420<libyuv::RGB24ToI420>},
    {AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV420P, &ToI420<libyuv::RAWToI420>},
    {AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P, &ToI420<libyuv::ARGBToI420>},
    {AV_PIX_FMT_BGR0, AV_PIX_FMT_YUV420P, &ToI420<libyuv::ARGBToI420>},
    {AV_PIX_FMT_RGBA, AV_PIX_FMT_YUV420P, &ToI420<libyuv::ABGRToI420>},
    {AV_PIX_FMT_RGB0, AV_PIX_FMT_YUV420P, &ToI420<libyuv::ABGRToI420>},
    {AV_PIX_FMT_YUYV422, AV_PIX_FMT_NV12, &ToNV12<libyuv::YUY2ToNV12>},
    {AV_PIX_FMT_UYVY422, AV_PIX_FMT_NV12, &ToNV12<libyuv::UYVYToNV12>},
    {AV_PIX_FMT_BGRA, AV_PIX_FMT_NV12, &ToNV12<libyuv::ARGBToNV12>},
    {AV_PIX_FMT_BGR0, AV_PIX_FMT_NV12, &ToNV12<libyuv::ARGBToNV12>},
    {AV_PIX_FMT_RGBA, AV_PIX_FMT_NV12, &ToNV12<libyuv::ABGRToNV12>},
    {AV_PIX_FMT_RGB0, AV_PIX_FMT_NV12, &ToNV12<libyuv::ABGRToNV12>},
    {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, &I420ToNV12},
};

} // namespace

LibyuvConversion FindLibyuvConversion(AVPixelFormat source, AVPixelFormat target)
{
    for (const Entry& entry : entries) {
        if (entry.source == source && entry.target == target)
            return entry.convert;
    }
    // No row, as for BGR24 to NV12: FrameConversion then tries libswscale.
    return nullptr;
}

} // namespace Proc
} // namespace Quenda
