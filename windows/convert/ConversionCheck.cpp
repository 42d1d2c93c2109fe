// The host's frame conversion on the pixel formats cameras deliver, into the 4:2:0 the host
// hands on: flat frames checked against the values they must give, every output written out as
// raw planes. scripts/windows-e2e.sh runs the Linux build and the Windows build (under Wine) and
// compares the files: the Windows dependencies are cross-built, and a fault in their SIMD rows
// (chroma turned to alternating 0 and 255, seen with FFmpeg built without x86asm) shows here
// first.
//   kestrix-convert-check OUTPUT-FOLDER
#include "FrameConversion.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

using Quenda::Proc::FrameConversion;
using Quenda::Proc::FramePtr;

enum class Picture { Flat, Patterned };

struct Case {
    const char* name;
    AVPixelFormat format;
    bool tagFullRange; // a plain YUV format tagged full range, as some decoders leave it
    Picture picture;
    int width;
    int height;
};

// Sizes: 1080p as MJPG webcams send it, and one whose lines are no multiple of the SIMD widths.
const Case CASES[] = {
    {"yuv422p-flat", AV_PIX_FMT_YUV422P, false, Picture::Flat, 1920, 1080},
    {"yuv422p-pattern", AV_PIX_FMT_YUV422P, false, Picture::Patterned, 1920, 1080},
    {"yuv422p-pattern-odd", AV_PIX_FMT_YUV422P, false, Picture::Patterned, 650, 362},
    {"yuyv422-flat", AV_PIX_FMT_YUYV422, false, Picture::Flat, 640, 480},
    {"yuyv422-pattern", AV_PIX_FMT_YUYV422, false, Picture::Patterned, 650, 362},
    {"yuv444p-flat", AV_PIX_FMT_YUV444P, false, Picture::Flat, 1280, 720},
    {"yuv444p-pattern", AV_PIX_FMT_YUV444P, false, Picture::Patterned, 1280, 720},
    {"yuvj422p-flat", AV_PIX_FMT_YUVJ422P, false, Picture::Flat, 1920, 1080},
    {"yuvj422p-pattern", AV_PIX_FMT_YUVJ422P, false, Picture::Patterned, 1920, 1080},
    {"yuvj422p-pattern-odd", AV_PIX_FMT_YUVJ422P, false, Picture::Patterned, 650, 362},
    {"yuvj444p-pattern", AV_PIX_FMT_YUVJ444P, false, Picture::Patterned, 1280, 720},
    {"yuvj420p-flat", AV_PIX_FMT_YUVJ420P, false, Picture::Flat, 1280, 720},
    {"yuv422p-tagged-full-pattern", AV_PIX_FMT_YUV422P, true, Picture::Patterned, 1920, 1080},
};

constexpr int FLAT_Y = 180, FLAT_U = 60, FLAT_V = 200;

// Gradients with a high-frequency part in both chroma planes: neighbouring samples differ, as
// they do in a real picture, so a conversion that mixes up samples or lanes shows.
int PatternSample(int plane, int x, int y)
{
    switch (plane) {
    case 0:
        return (x * 3 + y * 5 + ((x ^ y) & 15) * 4) & 255;
    case 1:
        return (x * 2 + y + (x & 1) * 37 + (y & 3) * 11) & 255;
    default:
        return (255 - x - y * 2 + (x & 3) * 29) & 255;
    }
}

int FlatSample(int plane)
{
    return plane == 0 ? FLAT_Y : plane == 1 ? FLAT_U : FLAT_V;
}

FramePtr MakeSource(const Case& c)
{
    FramePtr frame(av_frame_alloc());
    frame->format = c.format;
    frame->width = c.width;
    frame->height = c.height;
    if (c.tagFullRange)
        frame->color_range = AVCOL_RANGE_JPEG;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    const auto sample = [&](int plane, int x, int y) {
        return static_cast<uint8_t>(c.picture == Picture::Flat ? FlatSample(plane) : PatternSample(plane, x, y));
    };
    if (c.format == AV_PIX_FMT_YUYV422) {
        for (int y = 0; y < c.height; ++y) {
            uint8_t* line = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
            for (int x = 0; x < c.width; x += 2) {
                line[x * 2] = sample(0, x, y);
                line[x * 2 + 1] = sample(1, x / 2, y);
                line[x * 2 + 2] = sample(0, x + 1, y);
                line[x * 2 + 3] = sample(2, x / 2, y);
            }
        }
        return frame;
    }
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(c.format);
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane == 0 ? c.width : AV_CEIL_RSHIFT(c.width, d->log2_chroma_w);
        const int h = plane == 0 ? c.height : AV_CEIL_RSHIFT(c.height, d->log2_chroma_h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                frame->data[plane][static_cast<std::ptrdiff_t>(y) * frame->linesize[plane] + x] = sample(plane, x, y);
    }
    return frame;
}

bool FullRange(const Case& c)
{
    return c.tagFullRange || c.format == AV_PIX_FMT_YUVJ422P || c.format == AV_PIX_FMT_YUVJ444P
        || c.format == AV_PIX_FMT_YUVJ420P;
}

// What a flat frame must become: the same samples, or full range brought to limited range.
int ExpectedFlat(const Case& c, int plane)
{
    const int value = FlatSample(plane);
    if (!FullRange(c))
        return value;
    return static_cast<int>(std::lround(plane == 0 ? value * 219.0 / 255.0 + 16 : (value - 128) * 224.0 / 255.0 + 128));
}

// Writes the planes without their padding; returns the largest distance of a flat frame's
// sample from what it must be (0 for a patterned one).
int WriteAndCheck(const Case& c, const AVFrame& out, const std::string& path)
{
    std::ofstream file(path, std::ios::binary);
    int worst = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane == 0 ? out.width : (out.width + 1) / 2;
        const int h = plane == 0 ? out.height : (out.height + 1) / 2;
        for (int y = 0; y < h; ++y) {
            const uint8_t* line = out.data[plane] + static_cast<std::ptrdiff_t>(y) * out.linesize[plane];
            file.write(reinterpret_cast<const char*>(line), w);
            if (c.picture == Picture::Flat)
                for (int x = 0; x < w; ++x)
                    worst = std::max(worst, std::abs(line[x] - ExpectedFlat(c, plane)));
        }
    }
    if (!file)
        throw std::runtime_error("cannot write " + path);
    return worst;
}

const char* RouteName(FrameConversion::Route route)
{
    switch (route) {
    case FrameConversion::Route::Libyuv:
        return "libyuv";
    case FrameConversion::Route::RangePass:
        return "the range pass";
    case FrameConversion::Route::Libswscale:
        break;
    }
    return "libswscale";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrix-convert-check OUTPUT-FOLDER\n");
        return 2;
    }
    // Flat frames: a rounding step is allowed (libyuv and libswscale round the range change
    // their own ways), a lost plane is not.
    constexpr int FLAT_TOLERANCE = 1;
    constexpr int TIMED_CONVERSIONS = 10;
    int failed = 0;
    for (const Case& c : CASES) {
        try {
            const FramePtr source = MakeSource(c);
            if (!source)
                throw std::runtime_error("cannot allocate the source frame");
            FrameConversion conversion(c.format, c.width, c.height, AV_PIX_FMT_YUV420P, FullRange(c));
            // Repeated for a figure of the time a frame takes (printed, never judged: a loaded
            // machine gives any time).
            FramePtr out;
            const auto begin = std::chrono::steady_clock::now();
            for (int i = 0; i < TIMED_CONVERSIONS; ++i)
                out = conversion.Convert(*source);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - begin;
            const int worst = WriteAndCheck(c, *out, std::string(argv[1]) + "/" + c.name + ".yuv");
            const bool ok = worst <= FLAT_TOLERANCE;
            std::printf("%s %s %dx%d by %s", ok ? "ok  " : "FAIL", c.name, c.width, c.height,
                RouteName(conversion.Taken()));
            if (c.picture == Picture::Flat)
                std::printf(", flat samples within %d of the expected", worst);
            std::printf(", %.2f ms a frame\n", took.count() / TIMED_CONVERSIONS);
            failed += ok ? 0 : 1;
        } catch (const std::exception& e) {
            std::printf("FAIL %s: %s\n", c.name, e.what());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
