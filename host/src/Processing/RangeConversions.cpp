#include "RangeConversions.h"

#include <algorithm>
#include <cstdint>

namespace Quenda {
namespace Proc {
namespace {

// Plain loops the compiler vectorises (this file is built with -O3); no intrinsics, so the
// Windows build takes it as it is.

// libswscale's lumRangeFromJpeg on the sample shifted to 15 bits, then its rounding back to 8.
inline std::uint8_t LumaToLimited(std::uint32_t y)
{
    return static_cast<std::uint8_t>((y * 1801088u + 34610523u) >> 21);
}

// libswscale's chrRangeFromJpeg: the limited-range chroma sample in 15 bits.
inline std::uint32_t Chroma15(std::uint32_t c)
{
    return (c * 230272u + 4081085u) >> 11;
}

inline std::uint8_t ChromaOneTap(std::uint32_t c)
{
    return static_cast<std::uint8_t>((Chroma15(c) + 64u) >> 7);
}

// Taps 512, 1536, 1536, 512 of 4096 on 15-bit samples, rounded to 8 bits.
inline std::uint8_t ChromaFourTaps(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    return static_cast<std::uint8_t>(
        (Chroma15(a) + 3u * Chroma15(b) + 3u * Chroma15(c) + Chroma15(d) + 512u) >> 10);
}

void LumaRows(const AVFrame& s, AVFrame& t)
{
    for (int y = 0; y < s.height; ++y) {
        const std::uint8_t* __restrict in = s.data[0] + static_cast<std::ptrdiff_t>(y) * s.linesize[0];
        std::uint8_t* __restrict out = t.data[0] + static_cast<std::ptrdiff_t>(y) * t.linesize[0];
        for (int x = 0; x < s.width; ++x)
            out[x] = LumaToLimited(in[x]);
    }
}

int ChromaWidth(const AVFrame& frame)
{
    return (frame.width + 1) / 2;
}

const std::uint8_t* Row(const AVFrame& frame, int plane, int row, int rows)
{
    return frame.data[plane] + static_cast<std::ptrdiff_t>(std::clamp(row, 0, rows - 1)) * frame.linesize[plane];
}

// Output chroma row j of a 4:2:2 source: its four source rows, edges repeated.
struct Taps {
    const std::uint8_t* __restrict a;
    const std::uint8_t* __restrict b;
    const std::uint8_t* __restrict c;
    const std::uint8_t* __restrict d;
    Taps(const AVFrame& s, int plane, int j)
        : a(Row(s, plane, 2 * j - 1, s.height)), b(Row(s, plane, 2 * j, s.height)),
          c(Row(s, plane, 2 * j + 1, s.height)), d(Row(s, plane, 2 * j + 2, s.height))
    {
    }
};

int Yuv422ToI420(const AVFrame& s, AVFrame& t)
{
    LumaRows(s, t);
    const int width = ChromaWidth(s);
    for (int j = 0; j < s.height / 2; ++j) {
        for (int plane = 1; plane <= 2; ++plane) {
            const Taps in(s, plane, j);
            std::uint8_t* __restrict out = t.data[plane] + static_cast<std::ptrdiff_t>(j) * t.linesize[plane];
            for (int x = 0; x < width; ++x)
                out[x] = ChromaFourTaps(in.a[x], in.b[x], in.c[x], in.d[x]);
        }
    }
    return 0;
}

int Yuv422ToNV12(const AVFrame& s, AVFrame& t)
{
    LumaRows(s, t);
    const int width = ChromaWidth(s);
    for (int j = 0; j < s.height / 2; ++j) {
        const Taps u(s, 1, j);
        const Taps v(s, 2, j);
        std::uint8_t* __restrict out = t.data[1] + static_cast<std::ptrdiff_t>(j) * t.linesize[1];
        for (int x = 0; x < width; ++x) {
            out[2 * x] = ChromaFourTaps(u.a[x], u.b[x], u.c[x], u.d[x]);
            out[2 * x + 1] = ChromaFourTaps(v.a[x], v.b[x], v.c[x], v.d[x]);
        }
    }
    return 0;
}

int Yuv420ToI420(const AVFrame& s, AVFrame& t)
{
    LumaRows(s, t);
    const int width = ChromaWidth(s);
    for (int j = 0; j < (s.height + 1) / 2; ++j) {
        for (int plane = 1; plane <= 2; ++plane) {
            const std::uint8_t* __restrict in = s.data[plane] + static_cast<std::ptrdiff_t>(j) * s.linesize[plane];
            std::uint8_t* __restrict out = t.data[plane] + static_cast<std::ptrdiff_t>(j) * t.linesize[plane];
            for (int x = 0; x < width; ++x)
                out[x] = ChromaOneTap(in[x]);
        }
    }
    return 0;
}

int Yuv420ToNV12(const AVFrame& s, AVFrame& t)
{
    LumaRows(s, t);
    const int width = ChromaWidth(s);
    for (int j = 0; j < (s.height + 1) / 2; ++j) {
        const std::uint8_t* __restrict u = s.data[1] + static_cast<std::ptrdiff_t>(j) * s.linesize[1];
        const std::uint8_t* __restrict v = s.data[2] + static_cast<std::ptrdiff_t>(j) * s.linesize[2];
        std::uint8_t* __restrict out = t.data[1] + static_cast<std::ptrdiff_t>(j) * t.linesize[1];
        for (int x = 0; x < width; ++x) {
            out[2 * x] = ChromaOneTap(u[x]);
            out[2 * x + 1] = ChromaOneTap(v[x]);
        }
    }
    return 0;
}

// Under eight rows libswscale bends its filter to fit (at two rows it takes the lower alone).
constexpr int MIN_FILTERED_HEIGHT = 8;

bool Is422(AVPixelFormat format)
{
    return format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUV422P;
}

bool Is420(AVPixelFormat format)
{
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUV420P;
}

} // namespace

LibyuvConversion FindRangeConversion(AVPixelFormat source, AVPixelFormat target, int height)
{
    if (Is422(source) && height % 2 == 0 && height >= MIN_FILTERED_HEIGHT) {
        if (target == AV_PIX_FMT_YUV420P)
            return &Yuv422ToI420;
        if (target == AV_PIX_FMT_NV12)
            return &Yuv422ToNV12;
    }
    if (Is420(source)) {
        if (target == AV_PIX_FMT_YUV420P)
            return &Yuv420ToI420;
        if (target == AV_PIX_FMT_NV12)
            return &Yuv420ToNV12;
    }
    return nullptr;
}

} // namespace Proc
} // namespace Quenda
