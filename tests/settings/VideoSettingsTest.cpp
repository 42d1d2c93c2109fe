/*
 * Runs the capability enumeration against emulated camera pins and compares the resulting map,
 * from frame size to the set of rates, together with the log lines written on the way. The
 * enumeration tests describe a pin, plug in a device that carries it, enumerate and compare; the
 * emulated machine outlives a single call, so it is reset before the next device is plugged in.
 * The remaining tests need no device: they build settings objects straight from one size and its
 * rates and check how the current rate is chosen, changed and copied.
 */
#include "CaptureSettings/VideoCaptureSettings.h"
#include "Format/IFormatCodecVideo.h"
#include "MachineFixture.h"

#include <boost/format.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Quenda::Kestrix::DShow;
using Quenda::TestSupport::LogCapture;
using Quenda::TestSupport::PinsOfFirstDevice;
using Rate = VideoCaptureSettings::Rate;
namespace Proc = Quenda::Proc;
namespace Emu = Emulation;

namespace {

class VideoSettings : public Quenda::TestSupport::MachineFixture {
protected:
    // Plugs in a camera with this single pin, enumerates it and replaces the contents of lines
    // with the log texts. Any other number of pins records a failure and returns an empty map with
    // lines left as it was. The pins come from the first device, so a second call in one test
    // needs a machine reset before it.
    VideoFormatMap Enumerate(const Emu::Pin& pin, std::vector<std::string>& lines)
    {
        Plug(Emu::MakeDevice(Emu::Category::Video, "Camera", "@device:cam", {pin}));
        VideoFormatMap map;
        std::vector<Pin> pins = PinsOfFirstDevice();
        if (pins.size() != 1) {
            ADD_FAILURE() << "the device has " << pins.size() << " pins";
            return map;
        }
        // Created after the device is plugged in and its pins are fetched, so that lines holds the
        // messages of the enumeration itself.
        LogCapture log(30);
        VideoCaptureSettings::EnumerateCapabilities(pins.front(), map);
        lines = log.Texts();
        return map;
    }

    // A capability's position in the list is the index the log messages name: the second one is
    // reported as #1.
    static Emu::Pin VideoPin(std::vector<Emu::Capability> capabilities)
    {
        return Emu::CapturePin(Emu::RecordKind::Video, std::move(capabilities));
    }
};

TEST_F(VideoSettings, IntervalsBecomeReducedRatesOfTheLargestSize)
{
    // Intervals count units of 100 ns, so a rate is 10000000 / interval. 333333 gives
    // 10000000/333333, just above 30 Hz, and 666666 reduces to 5000000/333333, just above 15 Hz.
    // That is why 30 lies inside the range and is expected below, while 15 falls just outside it
    // and is not.
    Emu::Capability ntsc = Emu::VideoCapability(1280, 720, 333333, 666666);
    // Only the largest output size counts.
    ntsc.minWidth = 320;
    ntsc.minHeight = 240;
    // Equal bounds leave one rate, 10000000 / 400000 = 25.
    const Emu::Capability pal = Emu::VideoCapability(720, 576, 400000, 400000, MEDIASUBTYPE_UYVY, FORMAT_VideoInfo2);
    std::vector<std::string> lines;
    const VideoFormatMap map = Enumerate(VideoPin({ntsc, pal}), lines);

    EXPECT_EQ(lines, (std::vector<std::string>{"Enumerating pin capabilities...", "Enumerating pin capabilities done"}));
    ASSERT_EQ(map.size(), 2u);
    // Asserted before the lookup because at() throws when the size is missing.
    ASSERT_EQ(map.count({1280, 720}), 1u);
    // Both bounds and the common rates between them.
    const std::set<Rate> ntscRates = {Rate(5000000, 333333), Rate(20), Rate(24), Rate(25), Rate(30000, 1001),
        Rate(30), Rate(10000000, 333333)};
    EXPECT_EQ(map.at({1280, 720}), ntscRates);
    EXPECT_EQ(map.at({720, 576}), std::set<Rate>{Rate(25)});

    // A driver naming its shortest and longest interval the wrong way round offers the same.
    Emulation::Machine::Instance().Reset();
    const VideoFormatMap swapped = Enumerate(VideoPin({Emu::VideoCapability(1280, 720, 666666, 333333)}), lines);
    ASSERT_EQ(swapped.count({1280, 720}), 1u);
    EXPECT_EQ(swapped.at({1280, 720}), ntscRates);
}

// Each case puts one bad capability between two good ones, so the map shows whether the loop went
// on. A failing GetStreamCaps ends it and leaves only the size of index 0; a foreign header type
// or a zero interval skips index 1, and index 2 is still added. The closing log line comes in
// every case.
TEST_F(VideoSettings, CapabilityFaultsSkipOrEnd)
{
    const Emu::Capability good0 = Emu::VideoCapability(640, 480, 333333, 333333);
    const Emu::Capability good2 = Emu::VideoCapability(320, 240, 400000, 400000);
    Emu::Capability failing = Emu::VideoCapability(800, 600, 333333, 333333);
    failing.fails = true;
    Emu::Capability otherFormat = Emu::VideoCapability(800, 600, 333333, 333333);
    otherFormat.formatType = FORMAT_WaveFormatEx;
    // The interval is the divisor of the rate, so a zero at either end has no rate and must be
    // rejected before the division.
    Emu::Capability noMaxInterval = Emu::VideoCapability(800, 600, 333333, 0);
    Emu::Capability noMinInterval = Emu::VideoCapability(800, 600, 0, 333333);

    const std::string begin = "Enumerating pin capabilities...";
    const std::string end = "Enumerating pin capabilities done";
    const VideoFormatMap only0 = {{{640, 480}, {Rate(10000000, 333333)}}};
    const VideoFormatMap both = {{{320, 240}, {Rate(25)}}, {{640, 480}, {Rate(10000000, 333333)}}};

    const struct {
        const char* name;
        Emu::Capability second;
        std::vector<std::string> lines;
        VideoFormatMap map;
    } cases[] = {
        {"GetStreamCaps fails", failing, {begin, "Cannot get stream capability #1", end}, only0},
        {"not a video info format", otherFormat, {begin, "Cannot get header format #1", end}, both},
        {"no longest interval", noMaxInterval, {begin, "Invalid frame interval #1", end}, both},
        {"no shortest interval", noMinInterval, {begin, "Invalid frame interval #1", end}, both},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::string> lines;
        const VideoFormatMap map = Enumerate(VideoPin({good0, test.second, good2}), lines);
        EXPECT_EQ(lines, test.lines);
        EXPECT_EQ(map, test.map);
        // The next case plugs in its own camera, which has to be the first device by then.
        Emulation::Machine::Instance().Reset();
    }
}

// Past its list a driver answers S_FALSE and no media type: that ends the loop like a failure.
TEST_F(VideoSettings, ACountBeyondTheListEndsAtTheFirstMissingIndex)
{
    Emu::Pin pin = VideoPin({Emu::VideoCapability(640, 480, 333333, 333333)});
    // Three capabilities are announced but one exists, so index 1 is the first to fail. Index 2
    // must not be tried: the expected lines hold no message for it.
    pin.streamConfig->reportedCount = 3;
    std::vector<std::string> lines;
    const VideoFormatMap map = Enumerate(pin, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Enumerating pin capabilities...", "Cannot get stream capability #1", "Enumerating pin capabilities done"}));
    EXPECT_EQ(map, (VideoFormatMap{{{640, 480}, {Rate(10000000, 333333)}}}));
}

// Every pin holds the same usable capability, so an empty map is due to the fault alone. The log
// tells how far the enumeration got: a missing interface, a failing count or a short record stops
// it before the opening line, whereas a count of zero passes through an empty loop and logs both
// lines.
TEST_F(VideoSettings, StreamConfigFaultsAddNothing)
{
    const Emu::Capability capability = Emu::VideoCapability(640, 480, 333333, 333333);
    Emu::Pin noConfig = VideoPin({capability});
    noConfig.streamConfig.reset();
    Emu::Pin countFails = VideoPin({capability});
    countFails.streamConfig->countFails = true;
    // A record too short for the intervals and sizes read from it: nothing may be read past it.
    Emu::Pin shortRecord = VideoPin({capability});
    shortRecord.streamConfig->recordSize = 127;
    Emu::Pin noRecord = VideoPin({capability});
    noRecord.streamConfig->recordSize = 0;
    Emu::Pin zeroCount = VideoPin({capability});
    zeroCount.streamConfig->reportedCount = 0;

    const struct {
        const char* name;
        Emu::Pin pin;
        std::vector<std::string> lines;
    } cases[] = {
        {"no IAMStreamConfig", noConfig, {"Cannot query IAMStreamConfig"}},
        {"count fails", countFails, {"Cannot get number of capabilities"}},
        {"record of 127 bytes", shortRecord, {}},
        {"record of 0 bytes", noRecord, {}},
        {"no capabilities", zeroCount, {"Enumerating pin capabilities...", "Enumerating pin capabilities done"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::string> lines;
        EXPECT_TRUE(Enumerate(test.pin, lines).empty());
        EXPECT_EQ(lines, test.lines);
        Emulation::Machine::Instance().Reset();
    }
}

// The rates are kept in a sorted set, so writing 30 before 15 changes nothing: they are listed in
// ascending order and the new object starts at the last one.
TEST(VideoSettingsObject, OffersTheSizeAtItsHighestRate)
{
    LogCapture log(30);
    const auto settings = VideoCaptureSettings::Create({{1280, 720}, {Rate(30), Rate(15)}});
    const auto format = settings->GetFormat();
    EXPECT_EQ(settings->GetFrameRates(), (std::vector<Rate>{Rate(15), Rate(30)}));
    EXPECT_EQ(format->GetFrameRate(), Rate(30));
    EXPECT_EQ(format->GetWidth(), 1280u);
    EXPECT_EQ(format->GetHeight(), 720u);
    EXPECT_EQ(format->GetPixelAspect(), Rate(1));
    EXPECT_EQ(format->GetPixelFormat(), Proc::PIX_FMT_NONE);
    EXPECT_EQ(settings->GetType(), 4u);
    EXPECT_FALSE(settings->IsDefault());
    EXPECT_EQ(settings->GetDisplayName(),
        (boost::format(Quenda::Kestrix::IVideoCaptureSettings::DISPLAY_NAME_FORMAT) % 1280 % 720).str());
    // Without a rate change in between, repeated calls hand out the same format object.
    EXPECT_EQ(settings->GetFormat().get(), format.get());
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"1280x720, 30 Hz created"});

    log.Clear();
    // 30000/1001 is 29.97003 and is logged with two decimals, while the whole rate above appears
    // as plain 30.
    VideoCaptureSettings::Create({{640, 480}, {Rate(30000, 1001)}});
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"640x480, 29.97 Hz created"});
}

TEST(VideoSettingsObject, SetFrameRateTakesOnlyOfferedRates)
{
    const auto settings = VideoCaptureSettings::Create({{1280, 720}, {Rate(15), Rate(30)}});
    // 30/2 reduces to 15/1 and so equals the offered 15.
    settings->SetFrameRate(Rate(30, 2));
    EXPECT_EQ(settings->GetFormat()->GetFrameRate(), Rate(15));
    // 24 lies between the offered rates but is not one of them: the call is ignored without an
    // exception, and 15 stays.
    settings->SetFrameRate(Rate(24));
    EXPECT_EQ(settings->GetFormat()->GetFrameRate(), Rate(15));
    settings->SetFrameRate(Rate(30));
    EXPECT_EQ(settings->GetFormat()->GetFrameRate(), Rate(30));
}

TEST(VideoSettingsObject, DefaultCopyIsBackAtTheHighestRate)
{
    const auto source = VideoCaptureSettings::Create({{1280, 720}, {Rate(15), Rate(30)}});
    // Moves the source off its highest rate, so that a copy which merely took over the current
    // rate would show 15 instead of 30.
    source->SetFrameRate(Rate(15));
    const auto copy = dynamic_cast<const VideoCaptureSettings&>(*source).CloneAsDefault();
    ASSERT_NE(copy.get(), source.get());
    EXPECT_TRUE(copy->IsDefault());
    EXPECT_FALSE(source->IsDefault());
    EXPECT_EQ(copy->GetFormat()->GetFrameRate(), Rate(30));
    EXPECT_EQ(source->GetFormat()->GetFrameRate(), Rate(15));
    EXPECT_EQ(copy->GetFrameRates(), source->GetFrameRates());
    EXPECT_EQ(copy->GetDisplayName(), source->GetDisplayName());
}

// With no rates there is no highest one to start at, so creation fails instead of giving an object
// without a usable format.
TEST(VideoSettingsObject, EntryWithoutRateThrows)
{
    EXPECT_THROW(VideoCaptureSettings::Create({{640, 480}, {}}), std::logic_error);
}

} // namespace
