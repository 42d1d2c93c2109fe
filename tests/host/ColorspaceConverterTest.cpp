/*
 * Exercises the default colorspace converter and the factory that makes it. Each conversion test
 * builds an AVFrame, wraps it as video data with a fixed time and duration, and passes it to
 * Process, which takes the pointer by reference and may put a new object in its place. The
 * settings decide the outcome: an allowed format can pass through untouched, and otherwise the
 * first allowed format is the target. Some format pairs have a libyuv conversion and others go
 * through libswscale, and both routes have to give the same colours.
 */
#include "FrameSupport.h"
#include "Processing/LibyuvConversions.h"
#include "CaptureInterfaces/Constant.h"
#include "Format/ImplNames.h"
#include "MediaData/DataVideoFF.h"
#include "Processing/ISettingsColorspaceConverter.h"
#include "Processing/IVideoProcessor.h"
#include "Processing/ProcessorException.h"
#include "Processing/ProcessorFactory.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Quenda;
using namespace Quenda::Proc;
using Quenda::TestSupport::MakeFrame;

namespace {

// Two views of one object. Only processor owns it; settings is a plain pointer that is valid as
// long as processor is held.
struct Converter {
    boost::intrusive_ptr<IVideoProcessor> processor;
    ISettingsColorspaceConverter* settings;
};

Converter MakeConverter()
{
    const auto factory = ProcessorFactory::Create();
    const auto processor = factory->CreateProcessor(
        SettingsColorspaceConverter::CLASS_ID, ImplNames::DEFAULT, boost::intrusive_ptr<IRefCountable>());
    Converter converter{boost::dynamic_pointer_cast<IVideoProcessor>(processor), nullptr};
    // The pointer form of dynamic_cast gives null instead of throwing, so the factory test can
    // report a missing interface as a plain failure.
    converter.settings = dynamic_cast<ISettingsColorspaceConverter*>(processor.get());
    return converter;
}

// Sets a nonzero time and duration so that a test can see whether a conversion carries them over
// to its new object.
boost::intrusive_ptr<IDataVideo> Wrap(const AVFrame* frame)
{
    auto data = DataVideoFF::Create(frame, FrameInfo{static_cast<std::uint32_t>(frame->width),
        static_cast<std::uint32_t>(frame->height), 1, 1});
    data->SetTimestamp(1000);
    data->SetDuration(40000);
    return data;
}

// Every sample of a plane region, compared with a tolerance for rounding differences.
void ExpectPlane(const IDataVideo& data, int plane, int width, int height, int expected, int tolerance,
    const char* what)
{
    // Width and height count samples of the plane itself, so callers halve them for 4:2:0 chroma.
    // Rows are stepped by line size because they may be padded. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int actual = data.GetData(plane)[y * data.GetLineSize(plane) + x];
            ASSERT_LE(std::abs(actual - expected), tolerance)
                << what << " plane " << plane << " at " << x << "," << y << ": " << actual;
        }
    }
}

TEST(ColorspaceConverter, FactoryMakesTheConverterAndRefusesUnknownPairs)
{
    const Converter converter = MakeConverter();
    // ASSERT rather than EXPECT, because the lines below dereference both pointers.
    ASSERT_TRUE(converter.processor);
    ASSERT_NE(converter.settings, nullptr);
    EXPECT_EQ(converter.processor->GetClassId(), SettingsColorspaceConverter::CLASS_ID);
    EXPECT_EQ(converter.settings->GetSettings().allowedFormats, Kestrix::Constant::AllowedPixelFormats);

    const auto factory = ProcessorFactory::Create();
    EXPECT_TRUE(factory->IsSupported(SettingsColorspaceConverter::CLASS_ID, ImplNames::DEFAULT));
    EXPECT_THROW(factory->CreateProcessor("no-such-class", ImplNames::DEFAULT, nullptr), ProcessorException);
    EXPECT_THROW(factory->CreateProcessor(SettingsColorspaceConverter::CLASS_ID, "no-such-impl", nullptr),
        ProcessorException);

    // A host may put its own implementation first; DEFAULT still means the one of that name.
    EXPECT_FALSE(factory->RegisterProcessor("scaler", "fast", ProcessorCreator()));
    // The empty creator just before was refused and left nothing behind, so the same pair of names
    // is still free here.
    EXPECT_TRUE(factory->RegisterProcessor("scaler", "fast",
        [](const boost::intrusive_ptr<IRefCountable>&) { return boost::intrusive_ptr<IProcessor>(); }));
    // The first registered implementation is reported as the class default, yet asking for
    // ImplNames::DEFAULT throws below, since none was registered under that name.
    EXPECT_EQ(factory->GetDefaultImplName("scaler"), "fast");
    EXPECT_THROW(factory->CreateProcessor("scaler", ImplNames::DEFAULT, nullptr), ProcessorException);
    // Removing the only implementation makes the whole class unsupported again.
    EXPECT_TRUE(factory->UnregisterProcessor("scaler", "fast"));
    EXPECT_FALSE(factory->IsSupported("scaler", ImplNames::DEFAULT));
}

TEST(ColorspaceConverter, AllowedFormatsPassThroughAsTheSameObject)
{
    const Converter converter = MakeConverter();
    converter.settings->SetSettings(SettingsColorspaceConverter(Kestrix::Constant::AllowedPixelFormats, true));
    for (const PixFmt format : Kestrix::Constant::AllowedPixelFormats) {
        const auto frame = MakeFrame(static_cast<AVPixelFormat>(format), 32, 16);
        const auto original = Wrap(frame.get());
        // A second pointer to the same object: Process may replace data, while original keeps what
        // went in for the comparison.
        auto data = original;
        converter.processor->Process(data);
        EXPECT_EQ(data, original) << format;
        // The pixels still lie at the address of the source frame, so neither the wrapping nor the
        // pass-through copied them.
        EXPECT_EQ(data->GetData(0), frame->data[0]) << format;
    }
}

TEST(ColorspaceConverter, WithoutPassThroughEverythingBecomesTheFirstFormat)
{
    const Converter converter = MakeConverter();
    // NV12 is in the allowed list, but with pass-through off this doesn't spare it: the first
    // entry, YUV420P, is still the target.
    converter.settings->SetSettings(SettingsColorspaceConverter({PIX_FMT_YUV420P, PIX_FMT_NV12}, false));
    const auto frame = MakeFrame(AV_PIX_FMT_NV12, 32, 16, 0x50);
    auto data = Wrap(frame.get());
    converter.processor->Process(data);
    EXPECT_EQ(data->GetPixelFormat(), PIX_FMT_YUV420P);
    // Both formats store luma the same way, so it must survive exactly, with a tolerance of 0.
    ExpectPlane(*data, 0, 32, 16, 0x50, 0, "nv12 to i420");
}

TEST(ColorspaceConverter, LibyuvConvertsYuy2ToI420)
{
    // Makes sure that a libyuv conversion exists for this pair before its result is checked.
    ASSERT_NE(FindLibyuvConversion(AV_PIX_FMT_YUYV422, AV_PIX_FMT_YUV420P), nullptr);
    const int width = 10;
    const int height = 6;
    auto frame = MakeFrame(AV_PIX_FMT_YUYV422, width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < width; x += 2) {
            // YUYV packs two pixels into four bytes: Y0, U, Y1, V. The luma ramp gives each column
            // its own value, so swapped or shifted pixels show up. At x = 4, y = 2 bytes 8 and 10
            // get 58 and 68. The largest value, 16 + 90 + 5 = 111, fits a byte.
            row[2 * x] = static_cast<std::uint8_t>(16 + 10 * x + y);
            row[2 * x + 1] = 0x60;
            row[2 * x + 2] = static_cast<std::uint8_t>(16 + 10 * (x + 1) + y);
            row[2 * x + 3] = 0xA0;
        }
    }
    const Converter converter = MakeConverter();
    auto data = Wrap(frame.get());
    converter.processor->Process(data);

    ASSERT_EQ(data->GetPixelFormat(), PIX_FMT_YUV420P);
    EXPECT_EQ(data->GetWidth(), width);
    EXPECT_EQ(data->GetHeight(), height);
    // The values set by Wrap have to reach the new object that replaced the source.
    EXPECT_EQ(data->GetTimestamp(), 1000);
    EXPECT_EQ(data->GetDuration(), 40000);
    EXPECT_EQ(data->GetFrameInfo(), (FrameInfo{width, height, 1, 1}));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(data->GetData(0)[y * data->GetLineSize(0) + x], 16 + 10 * x + y) << x << "," << y;
    }
    // Chroma is constant over the picture, so merging two rows into one for 4:2:0 can't change it,
    // and an exact match is required.
    ExpectPlane(*data, 1, width / 2, height / 2, 0x60, 0, "yuy2 u");
    ExpectPlane(*data, 2, width / 2, height / 2, 0xA0, 0, "yuy2 v");
}

TEST(ColorspaceConverter, RedBecomesBt601RedOnBothPaths)
{
    struct Case {
        const char* what;
        AVPixelFormat source;
        std::vector<PixFmt> allowed;
        // Whether FindLibyuvConversion must know the pair. This keeps the cases honest: if a pair
        // moved to the other route, the check in the loop would fail.
        bool libyuv;
    };
    const Case cases[] = {
        {"bgra to nv12 (libyuv)", AV_PIX_FMT_BGRA, {PIX_FMT_NV12}, true},
        {"bgr24 to i420 (libyuv)", AV_PIX_FMT_BGR24, {PIX_FMT_YUV420P}, true},
        {"gbrp to i420 (libswscale)", AV_PIX_FMT_GBRP, {PIX_FMT_YUV420P}, false},
        {"rgb24 to nv12 (libswscale)", AV_PIX_FMT_RGB24, {PIX_FMT_NV12}, false},
    };
    const int width = 16;
    const int height = 8;
    for (const Case& c : cases) {
        // Looks up the route only; the pixels are converted and checked further down.
        EXPECT_EQ(FindLibyuvConversion(c.source, static_cast<AVPixelFormat>(c.allowed.front())) != nullptr, c.libyuv)
            << c.what;
        auto frame = MakeFrame(c.source, width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                switch (c.source) {
                case AV_PIX_FMT_BGRA:
                    // Bytes in memory order B, G, R, A. memcpy with a length is used because the
                    // values contain zeros, at which a string copy would stop.
                    std::memcpy(frame->data[0] + y * frame->linesize[0] + 4 * x, "\x00\x00\xff\xff", 4);
                    break;
                case AV_PIX_FMT_BGR24:
                    std::memcpy(frame->data[0] + y * frame->linesize[0] + 3 * x, "\x00\x00\xff", 3);
                    break;
                case AV_PIX_FMT_RGB24:
                    std::memcpy(frame->data[0] + y * frame->linesize[0] + 3 * x, "\xff\x00\x00", 3);
                    break;
                default: // GBRP: planes G, B, R
                    // The G and B planes keep the zeros that MakeFrame filled in, so only red has
                    // to be written.
                    frame->data[2][y * frame->linesize[2] + x] = 0xff;
                    break;
                }
            }
        }
        const Converter converter = MakeConverter();
        // One allowed format that differs from the source, so pass-through never applies although
        // it is on.
        converter.settings->SetSettings(SettingsColorspaceConverter(c.allowed, true));
        auto data = Wrap(frame.get());
        converter.processor->Process(data);
        ASSERT_EQ(data->GetPixelFormat(), c.allowed.front()) << c.what;
        // Pure red in limited-range BT.601: Y = 16 + 219 * 0.299, about 82; U = 128 - 224 * 0.299
        // / 1.772, about 90; V = 128 + 112 = 240. With BT.709 weights Y would be about 63, far
        // outside the tolerance of 2.
        ExpectPlane(*data, 0, width, height, 82, 2, c.what);
        if (c.allowed.front() == PIX_FMT_YUV420P) {
            ExpectPlane(*data, 1, width / 2, height / 2, 90, 2, c.what);
            ExpectPlane(*data, 2, width / 2, height / 2, 240, 2, c.what);
        } else {
            for (int y = 0; y < height / 2; ++y) {
                for (int x = 0; x < width / 2; ++x) {
                    // NV12 interleaves chroma, so ExpectPlane, which compares one value per plane,
                    // can't be used for it.
                    const std::uint8_t* uv = data->GetData(1) + y * data->GetLineSize(1) + 2 * x;
                    ASSERT_LE(std::abs(uv[0] - 90), 2) << c.what;
                    ASSERT_LE(std::abs(uv[1] - 240), 2) << c.what;
                }
            }
        }
    }
}

TEST(ColorspaceConverter, OneStreamReusesItsOutputBuffers)
{
    const Converter converter = MakeConverter();
    const auto frame = MakeFrame(AV_PIX_FMT_YUYV422, 64, 32);
    auto first = Wrap(frame.get());
    converter.processor->Process(first);
    // Only the address is kept for the comparison; it isn't read through after the data is gone.
    const std::uint8_t* firstPixels = first->GetData(0);
    // The first result must be released before the second conversion, or its buffer would still be
    // in use and could not be handed out again.
    first.reset();
    auto second = Wrap(frame.get());
    converter.processor->Process(second);
    EXPECT_EQ(second->GetData(0), firstPixels);

    // A new size is a new stream: its frames are sized for it.
    const auto larger = MakeFrame(AV_PIX_FMT_YUYV422, 128, 64);
    auto third = Wrap(larger.get());
    converter.processor->Process(third);
    EXPECT_EQ(third->GetWidth(), 128);
    // 128 * 64 luma bytes plus half as many for chroma: 12288. Buffers kept for the 64x32 stream
    // would be too small.
    EXPECT_EQ(third->GetBufferSize(), 128u * 64 * 3 / 2);
}

TEST(ColorspaceConverter, RefusesWhatItCannotDo)
{
    const Converter converter = MakeConverter();
    EXPECT_THROW(converter.settings->SetSettings(SettingsColorspaceConverter({}, true)), ProcessorException);
    EXPECT_THROW(converter.settings->SetSettings(SettingsColorspaceConverter({PIX_FMT_NONE}, true)),
        ProcessorException);
    // A refused SetSettings leaves the earlier settings in force, here the defaults.
    EXPECT_EQ(converter.settings->GetSettings().allowedFormats, Kestrix::Constant::AllowedPixelFormats);

    // A hardware surface has no pixels in memory to convert.
    auto frame = MakeFrame(AV_PIX_FMT_GRAY8, 16, 16);
    // Only the format label changes; the frame keeps its ordinary GRAY8 buffer. The refusal can
    // thus be tested without any hardware device.
    frame->format = AV_PIX_FMT_VAAPI;
    auto data = Wrap(frame.get());
    EXPECT_THROW(converter.processor->Process(data), ProcessorException);
}

} // namespace
