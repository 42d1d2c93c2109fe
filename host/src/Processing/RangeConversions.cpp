#include "RangeConversions.h"

#include <algorithm>
#include <cstdint>

namespace Quenda {
namespace Proc {
namespace {

// Plain loops the compiler vectorises (this file is built with -O3); no intrinsics, so the
// Windows build takes it as it is. Every step fits 16-bit lanes (one high-half multiply, as
// SSE2's pmulhuw does): libswscale's own 32-bit arithmetic made the pass cost as much as
// libswscale. Results are in 1/64 of a code value before the final rounding shift, which keeps
// them within one of libswscale's (equal for nearly every sample).
//
// At SSE2's width the pass is bound by its arithmetic, not by memory (4:2:2 to 4:2:0 cost more
// than libyuv's I422ToI420 and a range pass after it together; at AVX2's about 0.4 ms a 1080p
// frame on the MJPEG path instead of 0.6-0.75), so on x86 with GCC or Clang
// every conversion is compiled twice from the same loops, once more for AVX2, and the processor
// picks: the loops are forced inline into each so that the vectoriser sees them under each
// instruction set. Integer arithmetic only, so both give the same bytes.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define KESTRIX_RANGE_WIDE 1
#define RANGE_LOOP inline __attribute__((always_inline))
#define WIDE(conversion) &conversion##Wide
#else
#define WIDE(conversion) &conversion
#define KESTRIX_RANGE_WIDE 0
#define RANGE_LOOP inline
#endif

RANGE_LOOP std::uint16_t HighHalf(std::uint16_t a, std::uint16_t b)
{
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(a) * b) >> 16);
}

// 16 + y * 219/255, rounded, as libswscale's lumRangeFromJpeg.
RANGE_LOOP std::uint8_t LumaToLimited(std::uint8_t y)
{
    return static_cast<std::uint8_t>((HighHalf(static_cast<std::uint16_t>(y << 6), 56284) + 1056) >> 6);
}

// 16 + c * 224/255, rounded, as libswscale's chrRangeFromJpeg.
RANGE_LOOP std::uint8_t ChromaOneTap(std::uint8_t c)
{
    return static_cast<std::uint8_t>((HighHalf(static_cast<std::uint16_t>(c << 6), 57568) + 1028) >> 6);
}

// The same mapping of the filtered sample (a + 3b + 3c + d) / 8.
RANGE_LOOP std::uint8_t ChromaFourTaps(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    const auto sum = static_cast<std::uint16_t>(a + 3 * (b + c) + d);
    return static_cast<std::uint8_t>((HighHalf(static_cast<std::uint16_t>(sum << 5), 14392) + 1028) >> 6);
}

// Sizes in locals: read through the frame, the compiler must assume each store may change them,
// and leaves the loop scalar.
RANGE_LOOP void LumaRows(const AVFrame& s, AVFrame& t)
{
    const int width = s.width;
    const int height = s.height;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* __restrict in = s.data[0] + static_cast<std::ptrdiff_t>(y) * s.linesize[0];
        std::uint8_t* __restrict out = t.data[0] + static_cast<std::ptrdiff_t>(y) * t.linesize[0];
        for (int x = 0; x < width; ++x)
            out[x] = LumaToLimited(in[x]);
    }
}

RANGE_LOOP int ChromaWidth(const AVFrame& frame)
{
    return (frame.width + 1) / 2;
}

RANGE_LOOP const std::uint8_t* Row(const AVFrame& frame, int plane, int row, int rows)
{
    return frame.data[plane] + static_cast<std::ptrdiff_t>(std::clamp(row, 0, rows - 1)) * frame.linesize[plane];
}

// Output chroma row j of a 4:2:2 source: its four source rows, edges repeated.
struct Taps {
    const std::uint8_t* __restrict a;
    const std::uint8_t* __restrict b;
    const std::uint8_t* __restrict c;
    const std::uint8_t* __restrict d;
    RANGE_LOOP Taps(const AVFrame& s, int plane, int j)
        : a(Row(s, plane, 2 * j - 1, s.height)), b(Row(s, plane, 2 * j, s.height)),
          c(Row(s, plane, 2 * j + 1, s.height)), d(Row(s, plane, 2 * j + 2, s.height))
    {
    }
};

RANGE_LOOP int Yuv422ToI420Rows(const AVFrame& s, AVFrame& t)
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

RANGE_LOOP int Yuv422ToNV12Rows(const AVFrame& s, AVFrame& t)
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

RANGE_LOOP int Yuv420ToI420Rows(const AVFrame& s, AVFrame& t)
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

RANGE_LOOP int Yuv420ToNV12Rows(const AVFrame& s, AVFrame& t)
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

int Yuv422ToI420(const AVFrame& s, AVFrame& t)
{
    return Yuv422ToI420Rows(s, t);
}
int Yuv422ToNV12(const AVFrame& s, AVFrame& t)
{
    return Yuv422ToNV12Rows(s, t);
}
int Yuv420ToI420(const AVFrame& s, AVFrame& t)
{
    return Yuv420ToI420Rows(s, t);
}
int Yuv420ToNV12(const AVFrame& s, AVFrame& t)
{
    return Yuv420ToNV12Rows(s, t);
}

#if KESTRIX_RANGE_WIDE
__attribute__((target("avx2"))) int Yuv422ToI420Wide(const AVFrame& s, AVFrame& t)
{
    return Yuv422ToI420Rows(s, t);
}
__attribute__((target("avx2"))) int Yuv422ToNV12Wide(const AVFrame& s, AVFrame& t)
{
    return Yuv422ToNV12Rows(s, t);
}
__attribute__((target("avx2"))) int Yuv420ToI420Wide(const AVFrame& s, AVFrame& t)
{
    return Yuv420ToI420Rows(s, t);
}
__attribute__((target("avx2"))) int Yuv420ToNV12Wide(const AVFrame& s, AVFrame& t)
{
    return Yuv420ToNV12Rows(s, t);
}
#endif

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

bool RangePassCanBeWide()
{
#if KESTRIX_RANGE_WIDE
    // Initialised first: the host library may be asked from another library's constructor.
    static const bool wide = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
    return wide;
#else
    return false;
#endif
}

LibyuvConversion FindRangeConversion(AVPixelFormat source, AVPixelFormat target, int height)
{
    return FindRangeConversion(source, target, height, RangePassCanBeWide());
}

LibyuvConversion FindRangeConversion(AVPixelFormat source, AVPixelFormat target, int height, bool wide)
{
    wide = wide && RangePassCanBeWide();
    if (Is422(source) && height % 2 == 0 && height >= MIN_FILTERED_HEIGHT) {
        if (target == AV_PIX_FMT_YUV420P)
            return wide ? WIDE(Yuv422ToI420) : &Yuv422ToI420;
        if (target == AV_PIX_FMT_NV12)
            return wide ? WIDE(Yuv422ToNV12) : &Yuv422ToNV12;
    }
    if (Is420(source)) {
        if (target == AV_PIX_FMT_YUV420P)
            return wide ? WIDE(Yuv420ToI420) : &Yuv420ToI420;
        if (target == AV_PIX_FMT_NV12)
            return wide ? WIDE(Yuv420ToNV12) : &Yuv420ToNV12;
    }
    return nullptr;
}

} // namespace Proc
} // namespace Quenda
