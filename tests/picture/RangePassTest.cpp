#include "FrameSupport.h"
#include "Processing/FrameConversion.h"
#include "Processing/RangeConversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

using namespace Quenda::Proc;
typedef Quenda::TestSupport::FramePtr TestFrame;
using Quenda::TestSupport::MakeFrame;

namespace {

// The one-pass range conversion stands in for libswscale on the MJPEG path: a decoded webcam
// frame must come out as libswscale made it, within one code value, whatever the picture.
// The reference is a libswscale context set up on its own here, as the converter used to.

TestFrame Reference(const AVFrame& source, AVPixelFormat target)
{
    const auto format = static_cast<AVPixelFormat>(source.format);
    const AVPixelFormat plain = format == AV_PIX_FMT_YUVJ422P ? AV_PIX_FMT_YUV422P
        : format == AV_PIX_FMT_YUVJ420P                      ? AV_PIX_FMT_YUV420P
        : format == AV_PIX_FMT_YUVJ444P                      ? AV_PIX_FMT_YUV444P
                                                             : format;
    Quenda::Ffmpeg::ScalePtr scale(sws_alloc_context());
    SwsContext* c = scale.get();
    av_opt_set_int(c, "srcw", source.width, 0);
    av_opt_set_int(c, "srch", source.height, 0);
    av_opt_set_int(c, "dstw", source.width, 0);
    av_opt_set_int(c, "dsth", source.height, 0);
    av_opt_set_int(c, "src_format", plain, 0);
    av_opt_set_int(c, "dst_format", target, 0);
    av_opt_set_int(c, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(c, "src_range", 1, 0);
    av_opt_set_int(c, "dst_range", 0, 0);
    if (sws_init_context(c, nullptr, nullptr) < 0)
        return nullptr;
    TestFrame result = MakeFrame(target, source.width, source.height);
    sws_scale(c, source.data, source.linesize, 0, source.height, result->data, result->linesize);
    return result;
}

// Pictures by what they catch: the range ends, the filter's weights (gradients, noise) and its
// phase and edges (chroma that changes from one row to the next).
typedef std::function<int(int plane, int x, int y)> Picture;

struct Content {
    const char* name;
    Picture sample;
};

const Content contents[] = {
    {"flat grey", [](int, int, int) { return 128; }},
    {"flat black, chroma at 0", [](int, int, int) { return 0; }},
    {"flat white, chroma at 255", [](int, int, int) { return 255; }},
    {"0/255 checkerboard", [](int plane, int x, int y) { return ((x + y + plane) & 1) ? 255 : 0; }},
    {"horizontal gradient", [](int plane, int x, int) { return (x * 7 + plane * 40) & 255; }},
    {"vertical gradient", [](int plane, int, int y) { return (y * 9 + plane * 70) & 255; }},
    {"chroma rows alternating 0/255", [](int plane, int, int y) { return plane == 0 ? 100 : (y & 1) * 255; }},
    {"chroma edge after an even row",
        [](int plane, int, int y) { return plane == 0 ? 200 : (y > 4 ? 255 - plane * 200 : plane * 100); }},
    {"chroma edge after an odd row", [](int plane, int, int y) { return plane == 0 ? 50 : (y > 5 ? 240 : 0); }},
    {"sensor noise", [](int plane, int x, int y) {
         // Deterministic per sample, so that one picture is the same on every plane access.
         std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u
             ^ static_cast<std::uint32_t>(plane) * 83492791u;
         h ^= h >> 13;
         h *= 0x5bd1e995u;
         return static_cast<int>((h ^ (h >> 15)) & 255);
     }},
};

struct Size {
    int width;
    int height;
};

TestFrame Draw(AVPixelFormat format, Size size, const Content& content)
{
    TestFrame frame = MakeFrame(format, size.width, size.height);
    frame->color_range = AVCOL_RANGE_JPEG;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane == 0 ? size.width : AV_CEIL_RSHIFT(size.width, d->log2_chroma_w);
        const int h = plane == 0 ? size.height : AV_CEIL_RSHIFT(size.height, d->log2_chroma_h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] = static_cast<std::uint8_t>(content.sample(plane, x, y));
    }
    return frame;
}

// The largest difference over every sample of the luma plane (first) or of the chroma planes,
// with where it was.
std::string WorstDifference(const AVFrame& actual, const AVFrame& expected, bool luma, int& worst)
{
    worst = 0;
    std::string where = "none";
    const auto format = static_cast<AVPixelFormat>(expected.format);
    const int planes = luma ? 1 : av_pix_fmt_count_planes(format);
    for (int plane = luma ? 0 : 1; plane < planes; ++plane) {
        const int bytes = av_image_get_linesize(format, expected.width, plane);
        const int rows = plane == 0 ? expected.height : (expected.height + 1) / 2;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < bytes; ++x) {
                const int a = actual.data[plane][y * actual.linesize[plane] + x];
                const int e = expected.data[plane][y * expected.linesize[plane] + x];
                if (std::abs(a - e) > worst) {
                    worst = std::abs(a - e);
                    where = "plane " + std::to_string(plane) + " at byte " + std::to_string(x) + ", row "
                        + std::to_string(y) + ": " + std::to_string(a) + " where libswscale gives " + std::to_string(e);
                }
            }
        }
    }
    return where;
}

TEST(RangePass, MatchesLibswscaleWithinOneOnEveryPicture)
{
    const AVPixelFormat sources[] = {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P};
    const AVPixelFormat targets[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12};
    // Odd widths leave a half chroma sample at the edge; 2x8 and 1x8 are nearly all edge.
    const Size sizes[] = {{64, 32}, {33, 18}, {2, 8}, {1, 8}, {98, 10}, {1920, 1080}};
    for (const AVPixelFormat source : sources) {
        for (const AVPixelFormat target : targets) {
            for (const Size size : sizes) {
                for (const Content& content : contents) {
                    SCOPED_TRACE(std::string(av_get_pix_fmt_name(source)) + " to " + av_get_pix_fmt_name(target) + " "
                        + std::to_string(size.width) + "x" + std::to_string(size.height) + ", " + content.name);
                    const auto frame = Draw(source, size, content);
                    FrameConversion conversion(source, size.width, size.height, target, true);
                    ASSERT_EQ(conversion.Taken(), FrameConversion::Route::RangePass);
                    const auto converted = conversion.Convert(*frame);
                    EXPECT_EQ(converted->color_range, AVCOL_RANGE_MPEG);
                    const auto expected = Reference(*frame, target);
                    ASSERT_TRUE(expected);
                    // Luma takes libswscale's mapping exactly; chroma rounds once where
                    // libswscale rounds twice.
                    int worst = 0;
                    std::string where = WorstDifference(*converted, *expected, true, worst);
                    EXPECT_EQ(worst, 0) << where;
                    where = WorstDifference(*converted, *expected, false, worst);
                    EXPECT_LE(worst, 1) << where;
                }
            }
        }
    }
}

// The pass is built twice from the same loops (the second for AVX2, taken where the processor has
// it): the two builds must give the same bytes, or a frame would depend on the machine it was
// captured on. Every size of the table above, odd widths and the vectors' tails included.
TEST(RangePass, WideBuildGivesTheSameBytes)
{
    if (!RangePassCanBeWide())
        GTEST_SKIP() << "this processor or compiler has no wider build of the pass";
    const AVPixelFormat sources[] = {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ420P};
    const AVPixelFormat targets[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12};
    const Size sizes[] = {{64, 32}, {33, 18}, {2, 8}, {1, 8}, {98, 10}, {47, 64}, {1920, 1080}};
    for (const AVPixelFormat source : sources) {
        for (const AVPixelFormat target : targets) {
            for (const Size size : sizes) {
                const LibyuvConversion narrow = FindRangeConversion(source, target, size.height, false);
                const LibyuvConversion wide = FindRangeConversion(source, target, size.height, true);
                ASSERT_TRUE(narrow && wide);
                ASSERT_NE(narrow, wide);
                for (const Content& content : contents) {
                    SCOPED_TRACE(std::string(av_get_pix_fmt_name(source)) + " to " + av_get_pix_fmt_name(target) + " "
                        + std::to_string(size.width) + "x" + std::to_string(size.height) + ", " + content.name);
                    const auto frame = Draw(source, size, content);
                    const auto fromNarrow = MakeFrame(target, size.width, size.height);
                    const auto fromWide = MakeFrame(target, size.width, size.height);
                    ASSERT_EQ(narrow(*frame, *fromNarrow), 0);
                    ASSERT_EQ(wide(*frame, *fromWide), 0);
                    for (const bool luma : {true, false}) {
                        int worst = 0;
                        const std::string where = WorstDifference(*fromWide, *fromNarrow, luma, worst);
                        EXPECT_EQ(worst, 0) << where;
                    }
                }
            }
        }
    }
}

// libswscale brings h chroma rows to (h+1)/2 at a ratio other than 2 when h is odd, and under eight
// rows it bends its filter to fit (at two it takes the lower row alone); the pass does neither, so those frames keep
// libswscale. A 4:2:0 source of any height needs no vertical filter at all.
TEST(RangePass, OddHeightsOfFourTwoTwoStayWithLibswscale)
{
    struct Case {
        AVPixelFormat source;
        Size size;
        FrameConversion::Route route;
    };
    const Case cases[] = {
        {AV_PIX_FMT_YUVJ422P, {33, 9}, FrameConversion::Route::Libswscale},
        {AV_PIX_FMT_YUVJ422P, {3, 3}, FrameConversion::Route::Libswscale},
        {AV_PIX_FMT_YUVJ422P, {2, 2}, FrameConversion::Route::Libswscale},
        {AV_PIX_FMT_YUVJ422P, {8, 4}, FrameConversion::Route::Libswscale},
        {AV_PIX_FMT_YUVJ422P, {8, 6}, FrameConversion::Route::Libswscale},
        {AV_PIX_FMT_YUVJ420P, {33, 9}, FrameConversion::Route::RangePass},
        {AV_PIX_FMT_YUVJ420P, {1, 1}, FrameConversion::Route::RangePass},
        {AV_PIX_FMT_YUVJ444P, {32, 8}, FrameConversion::Route::Libswscale},
    };
    for (const Case& c : cases) {
        for (const AVPixelFormat target : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12}) {
            SCOPED_TRACE(std::string(av_get_pix_fmt_name(c.source)) + " " + std::to_string(c.size.width) + "x"
                + std::to_string(c.size.height) + " to " + av_get_pix_fmt_name(target));
            FrameConversion conversion(c.source, c.size.width, c.size.height, target, true);
            EXPECT_EQ(conversion.Taken(), c.route);
            for (const Content& content : contents) {
                const auto frame = Draw(c.source, c.size, content);
                const auto converted = conversion.Convert(*frame);
                const auto expected = Reference(*frame, target);
                for (const bool luma : {true, false}) {
                    int worst = 0;
                    const std::string where = WorstDifference(*converted, *expected, luma, worst);
                    EXPECT_LE(worst, luma ? 0 : 1) << content.name << ": " << where;
                }
            }
        }
    }
}

} // namespace
