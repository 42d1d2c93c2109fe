/*
 * Builds full-range frames by hand, sends them through the default colorspace converter and checks
 * that the samples come out scaled to limited range. Each case paints the left and right halves
 * with opposite extremes, wraps the frame as video data, and lets the converter replace that data
 * with a frame in the one allowed format. Two samples are then read back, one from each half, and
 * compared with the expected limited-range values.
 */
#include "FrameSupport.h"

#include "CaptureInterfaces/Constant.h"
#include "Format/ImplNames.h"
#include "MediaData/DataVideoFF.h"
#include "Processing/ISettingsColorspaceConverter.h"
#include "Processing/IVideoProcessor.h"
#include "Processing/ProcessorFactory.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Quenda;
using namespace Quenda::Proc;
using Quenda::TestSupport::MakeFrame;

namespace {

// A JPEG decoder hands out full-range samples (0..255); the formats the host accepts carry
// limited range (16..235, chroma 16..240). Converting must move the values between them, or a
// decoded MJPEG camera looks washed out beside the same camera delivering raw frames.
struct Sample {
    int y;
    int u;
    int v;
};

// Allows the target as the only format, so a frame in another format can't pass through unchanged.
// The reference form of dynamic_cast throws std::bad_cast if the processor lacks the settings
// interface, which fails the test at once.
boost::intrusive_ptr<IVideoProcessor> Converter(PixFmt target)
{
    const auto factory = ProcessorFactory::Create();
    const auto processor = factory->CreateProcessor(
        SettingsColorspaceConverter::CLASS_ID, ImplNames::DEFAULT, boost::intrusive_ptr<IRefCountable>());
    dynamic_cast<ISettingsColorspaceConverter&>(*processor).SetSettings(SettingsColorspaceConverter({target}, true));
    return boost::dynamic_pointer_cast<IVideoProcessor>(processor);
}

// Takes luma coordinates and halves them for chroma, so it fits 4:2:0 data only. NV12 keeps U and
// V as byte pairs in one plane: x = 29 gives pair 14, bytes 28 and 29.
Sample At(const IDataVideo& data, int x, int y)
{
    const std::uint8_t* luma = data.GetData(0) + y * data.GetLineSize(0);
    if (data.GetPixelFormat() == PIX_FMT_NV12) {
        const std::uint8_t* uv = data.GetData(1) + (y / 2) * data.GetLineSize(1) + (x / 2) * 2;
        return Sample{luma[x], uv[0], uv[1]};
    }
    return Sample{luma[x], data.GetData(1)[(y / 2) * data.GetLineSize(1) + x / 2],
        data.GetData(2)[(y / 2) * data.GetLineSize(2) + x / 2]};
}

TEST(ColorRange, FullRangeFramesBecomeLimitedRangeOnBothPaths)
{
    struct Case {
        const char* what;
        AVPixelFormat source;
        // Carries the full-range mark for the yuv422p case, whose pixel format alone doesn't tell
        // it.
        AVColorRange range;
        PixFmt target;
    };
    const Case cases[] = {
        {"yuvj422p to yuv420p", AV_PIX_FMT_YUVJ422P, AVCOL_RANGE_JPEG, PIX_FMT_YUV420P},
        {"yuvj422p to nv12", AV_PIX_FMT_YUVJ422P, AVCOL_RANGE_JPEG, PIX_FMT_NV12},
        {"yuvj420p to nv12", AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_JPEG, PIX_FMT_NV12},
        {"yuv422p tagged full range to yuv420p", AV_PIX_FMT_YUV422P, AVCOL_RANGE_JPEG, PIX_FMT_YUV420P},
    };
    // Left half the full-range extremes, right half the opposite extremes.
    const Sample left{255, 0, 255};
    const Sample right{0, 255, 0};
    // Luma scales by 219/255 from 16, so 255 gives 235. Chroma scales by 224/255 around 128: 0
    // gives about 15.6 and 255 about 239.6, rounded to 16 and 240.
    const Sample leftLimited{235, 16, 240};
    const Sample rightLimited{16, 240, 16};
    const int width = 32;
    const int height = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto frame = MakeFrame(c.source, width, height);
        frame->color_range = c.range;
        // 4:2:0 halves the chroma rows, here to 4, while the 4:2:2 sources keep all 8.
        const int chromaHeight = c.source == AV_PIX_FMT_YUVJ420P ? height / 2 : height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame->data[0][y * frame->linesize[0] + x] = std::uint8_t(x < width / 2 ? left.y : right.y);
        for (int y = 0; y < chromaHeight; ++y) {
            // Chroma planes are 16 samples wide here, so the colour edge at luma column 16 lies at
            // chroma column 8.
            for (int x = 0; x < width / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = std::uint8_t(x < width / 4 ? left.u : right.u);
                frame->data[2][y * frame->linesize[2] + x] = std::uint8_t(x < width / 4 ? left.v : right.v);
            }
        }
        boost::intrusive_ptr<IDataVideo> data =
            DataVideoFF::Create(frame.get(), FrameInfo{std::uint32_t(width), std::uint32_t(height), 1, 1});
        Converter(c.target)->Process(data);
        ASSERT_EQ(data->GetPixelFormat(), c.target);
        EXPECT_EQ(data->GetFrame()->color_range, AVCOL_RANGE_MPEG);
        // Columns 2 and 29 stay well away from the edge at 16, where chroma or scaling filters
        // could mix both halves.
        for (const auto& [x, expected] : {std::make_pair(2, leftLimited), std::make_pair(width - 3, rightLimited)}) {
            const Sample actual = At(*data, x, height / 2);
            EXPECT_LE(std::abs(actual.y - expected.y), 1) << "x " << x << " y " << actual.y;
            EXPECT_LE(std::abs(actual.u - expected.u), 1) << "x " << x << " u " << actual.u;
            EXPECT_LE(std::abs(actual.v - expected.v), 1) << "x " << x << " v " << actual.v;
        }
    }
}

} // namespace
