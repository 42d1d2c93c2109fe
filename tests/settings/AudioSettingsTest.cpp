/*
 * Checks how an audio pin's capabilities become a map from channel count to sample rate to bit
 * depth, and how settings are made from one entry of that map. The fixture plugs an emulated
 * microphone with a prepared pin into the machine, runs the enumeration and compares both the map
 * and the log, since the log alone tells apart some faults that add the same entries. The
 * remaining tests need no device: they build settings objects directly and check the chosen
 * format, the default copy and the conversion from bits to a sample format.
 */
#include "CaptureSettings/AudioCaptureSettings.h"
#include "Format/IFormatCodecAudio.h"
#include "MachineFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Quenda::Kestrix::DShow;
using Quenda::TestSupport::LogCapture;
using Quenda::TestSupport::PinsOfFirstDevice;
namespace Proc = Quenda::Proc;
namespace Emu = Emulation;

namespace {

class AudioSettings : public Quenda::TestSupport::MachineFixture {
protected:
    // Enumerates one pin of an audio device; `lines` gets what the enumeration logged.
    AudioFormatMap Enumerate(const Emu::Pin& pin, std::vector<std::string>& lines)
    {
        // The device is added to whatever the machine already holds, and the pins are taken from
        // the first device. A test that enumerates in a loop therefore resets the machine after
        // each round.
        Plug(Emu::MakeDevice(Emu::Category::Audio, "Microphone", "@device:mic", {pin}));
        AudioFormatMap map;
        std::vector<Pin> pins = PinsOfFirstDevice();
        // ASSERT macros need a function returning void, so the failure is recorded by hand and an
        // empty map goes back, with `lines` left as it was.
        if (pins.size() != 1) {
            ADD_FAILURE() << "the device has " << pins.size() << " pins";
            return map;
        }
        // Capturing starts only now, so that `lines` holds nothing logged while the device was
        // plugged in or its pins were listed.
        LogCapture log(30);
        AudioCaptureSettings::EnumerateCapabilities(pins.front(), map);
        lines = log.Texts();
        return map;
    }

    static Emu::Pin AudioPin(std::vector<Emu::Capability> capabilities)
    {
        return Emu::CapturePin(Emu::RecordKind::Audio, std::move(capabilities));
    }
};

// Past its list a driver answers S_FALSE and no media type: that ends the loop like a failure.
TEST_F(AudioSettings, ACountBeyondTheListEndsAtTheFirstMissingIndex)
{
    Emu::Pin pin = AudioPin({Emu::AudioCapability(2, 44100, 16)});
    // The driver claims three capabilities and has one. Index 1 is reported as missing and index 2
    // is never asked for, or a second such line would appear.
    pin.streamConfig->reportedCount = 3;
    std::vector<std::string> lines;
    const AudioFormatMap map = Enumerate(pin, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"Enumerating pin capabilities...", "2 channels, 44100 Hz, 16 bps added",
                         "Cannot get stream capability #1", "Enumerating pin capabilities done"}));
    EXPECT_EQ(map, (AudioFormatMap{{2, {{44100, 16}}}}));
}

// A DWORD rate past int is no rate: that capability alone is skipped, named, and never listed
// as a negative rate.
TEST_F(AudioSettings, ARateBeyondIntIsACapabilityThatCannotBeRead)
{
    // Converted to int, these would typically become -1 and -2147483648, the largest DWORD and the
    // first value past the int range.
    for (const DWORD rate : {DWORD(4294967295u), DWORD(2147483648u)}) {
        SCOPED_TRACE(rate);
        std::vector<std::string> lines;
        const AudioFormatMap map = Enumerate(AudioPin({Emu::AudioCapability(2, 44100, 16), Emu::AudioCapability(2, rate, 16),
                                                 Emu::AudioCapability(1, 48000, 16)}),
            lines);
        // The number in the message is the zero-based index of the capability, and the one after
        // it is still read.
        EXPECT_EQ(lines, (std::vector<std::string>{"Enumerating pin capabilities...", "2 channels, 44100 Hz, 16 bps added",
                             "Cannot read sample rate #1: " + std::to_string(rate) + " Hz",
                             "1 channels, 48000 Hz, 16 bps added", "Enumerating pin capabilities done"}));
        EXPECT_EQ(map, (AudioFormatMap{{1, {{48000, 16}}}, {2, {{44100, 16}}}}));
        // The next round plugs in its own microphone, which has to be the first device again.
        Emulation::Machine::Instance().Reset();
    }
    // The largest int is a rate like any other.
    std::vector<std::string> lines;
    const AudioFormatMap map = Enumerate(AudioPin({Emu::AudioCapability(2, 2147483647u, 16)}), lines);
    EXPECT_EQ(map, (AudioFormatMap{{2, {{2147483647, 16}}}}));
}

TEST_F(AudioSettings, DepthRuleKeepsSixteenBitsAndOtherwiseTheDeeper)
{
    // A new depth replaces the kept one when it is at least as deep, except that a kept 16 gives
    // way to nothing deeper. The order of arrival therefore matters: in 8, 16, 24 the 16 is kept
    // and the 24 skipped, while in 24, 16 the 24 stays. Equal depths count as a replacement, which
    // shows only in the log. `depths` and `statuses` are read by the same index and must have the
    // same length.
    const struct {
        std::vector<WORD> depths;
        std::vector<std::string> statuses;
        int kept;
    } cases[] = {
        {{8, 16, 24}, {"added", "replaced due the better depth", "skipped"}, 16},
        {{24, 16}, {"added", "skipped"}, 24},
        {{8, 24}, {"added", "replaced due the better depth"}, 24},
        {{24, 24}, {"added", "replaced due the better depth"}, 24},
        {{16, 16}, {"added", "replaced due the better depth"}, 16},
        {{32, 24}, {"added", "skipped"}, 32},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.depths));
        std::vector<Emu::Capability> capabilities;
        // Channel count and rate stay the same, so the capabilities compete for a single place in
        // the map.
        for (const WORD depth : test.depths)
            capabilities.push_back(Emu::AudioCapability(2, 44100, depth));
        std::vector<std::string> lines;
        const AudioFormatMap map = Enumerate(AudioPin(capabilities), lines);

        std::vector<std::string> expected = {"Enumerating pin capabilities..."};
        for (std::size_t i = 0; i < test.depths.size(); ++i) {
            expected.push_back("2 channels, 44100 Hz, " + std::to_string(test.depths[i]) + " bps "
                + test.statuses[i]);
        }
        expected.push_back("Enumerating pin capabilities done");
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(map, (AudioFormatMap{{2, {{44100, test.kept}}}}));
        Emulation::Machine::Instance().Reset();
    }
}

TEST_F(AudioSettings, MapHoldsEveryChannelCountAndRateAndIsNotCleared)
{
    // Enumerate always starts from an empty map, so this test calls the enumeration itself with an
    // entry already present. The 6-channel entry must survive, and the two stereo rates must end
    // up side by side under one channel count.
    AudioFormatMap map = {{6, {{96000, 24}}}};
    Plug(Emu::MakeDevice(Emu::Category::Audio, "Microphone", "@device:mic",
        {AudioPin({Emu::AudioCapability(2, 22050, 16), Emu::AudioCapability(1, 44100, 8),
            Emu::AudioCapability(2, 48000, 16)})}));
    std::vector<Pin> pins = PinsOfFirstDevice();
    ASSERT_EQ(pins.size(), 1u);
    AudioCaptureSettings::EnumerateCapabilities(pins.front(), map);
    EXPECT_EQ(map, (AudioFormatMap{{1, {{44100, 8}}}, {2, {{22050, 16}, {48000, 16}}}, {6, {{96000, 24}}}}));
}

TEST_F(AudioSettings, CapabilityFaultsEndOrSkipAsDriversDeserve)
{
    // The capability under test stands between these two. If the 8000 Hz line follows, the faulty
    // one was merely skipped; if it is absent, the fault ended the enumeration.
    const Emu::Capability good0 = Emu::AudioCapability(2, 44100, 16);
    const Emu::Capability good2 = Emu::AudioCapability(1, 8000, 8);
    Emu::Capability failing = good0;
    failing.fails = true;
    Emu::Capability notWave = Emu::AudioCapability(2, 48000, 16);
    notWave.formatType = FORMAT_VideoInfo;
    Emu::Capability shortBlock = Emu::AudioCapability(2, 48000, 16);
    // One byte less than the 18 bytes of a WAVEFORMATEX.
    shortBlock.formatBlockSize = 17;
    Emu::Capability noBlock = Emu::AudioCapability(2, 48000, 16);
    noBlock.formatBlockSize = 0;
    Emu::Capability channelsOutside = Emu::AudioCapability(2, 48000, 16);
    // In this and the next two, one property of the format lies outside the range given by its own
    // record: 2 channels against 1 to 1, 48000 Hz against at most 44100, 16 bits against at least
    // 24.
    channelsOutside.channelRange = {1, 1};
    Emu::Capability rateOutside = Emu::AudioCapability(2, 48000, 16);
    rateOutside.sampleRateRange = {8000, 44100};
    Emu::Capability depthOutside = Emu::AudioCapability(2, 48000, 16);
    depthOutside.bitsRange = {24, 32};
    Emu::Capability wideRanges = Emu::AudioCapability(2, 48000, 16);
    // Each value sits on the upper end of its range, so the limits count as inside.
    wideRanges.channelRange = {1, 2};
    wideRanges.sampleRateRange = {8000, 48000};
    wideRanges.bitsRange = {8, 16};

    const std::string begin = "Enumerating pin capabilities...";
    const std::string end = "Enumerating pin capabilities done";
    const std::string line0 = "2 channels, 44100 Hz, 16 bps added";
    const std::string line2 = "1 channels, 8000 Hz, 8 bps added";
    const AudioFormatMap only0 = {{2, {{44100, 16}}}};
    const AudioFormatMap both = {{1, {{8000, 8}}}, {2, {{44100, 16}}}};

    const struct {
        const char* name;
        Emu::Capability second;
        std::vector<std::string> lines;
        AudioFormatMap map;
    } cases[] = {
        {"GetStreamCaps fails", failing, {begin, line0, "Cannot get stream capability #1", end}, only0},
        {"not a wave format", notWave, {begin, line0, "Unknown format #1", end}, only0},
        {"short format block", shortBlock, {begin, line0, end}, only0},
        {"no format block", noBlock, {begin, line0, end}, only0},
        {"channels outside the record", channelsOutside, {begin, line0, line2, end}, both},
        {"rate outside the record", rateOutside, {begin, line0, line2, end}, both},
        {"depth outside the record", depthOutside, {begin, line0, line2, end}, both},
        {"inside wider ranges", wideRanges,
            {begin, line0, "2 channels, 48000 Hz, 16 bps added", line2, end},
            {{1, {{8000, 8}}}, {2, {{44100, 16}, {48000, 16}}}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::string> lines;
        const AudioFormatMap map = Enumerate(AudioPin({good0, test.second, good2}), lines);
        // The map is the same for all four faults that end the loop; the log shows which of them
        // reported something.
        EXPECT_EQ(lines, test.lines);
        EXPECT_EQ(map, test.map);
        Emulation::Machine::Instance().Reset();
    }
}

TEST_F(AudioSettings, StreamConfigFaultsAddNothing)
{
    Emu::Pin noConfig = AudioPin({Emu::AudioCapability(2, 44100, 16)});
    // Each pin is otherwise able to deliver one good capability, so an empty map can only come
    // from the fault set on it.
    noConfig.streamConfig.reset();
    Emu::Pin countFails = AudioPin({Emu::AudioCapability(2, 44100, 16)});
    countFails.streamConfig->countFails = true;
    Emu::Pin shortRecord = AudioPin({Emu::AudioCapability(2, 44100, 16)});
    // AUDIO_STREAM_CONFIG_CAPS takes 52 bytes, so this record is one byte short.
    shortRecord.streamConfig->recordSize = 51;
    Emu::Pin noRecord = AudioPin({Emu::AudioCapability(2, 44100, 16)});
    noRecord.streamConfig->recordSize = 0;
    Emu::Pin negativeCount = AudioPin({Emu::AudioCapability(2, 44100, 16)});
    negativeCount.streamConfig->reportedCount = -1;

    const struct {
        const char* name;
        Emu::Pin pin;
        std::vector<std::string> lines;
    } cases[] = {
        {"no IAMStreamConfig", noConfig, {"Cannot query IAMStreamConfig"}},
        {"count fails", countFails, {"Cannot get number of capabilities"}},
        {"record of 51 bytes", shortRecord, {}},
        {"record of 0 bytes", noRecord, {}},
        {"negative count", negativeCount, {"Enumerating pin capabilities...", "Enumerating pin capabilities done"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::string> lines;
        EXPECT_TRUE(Enumerate(test.pin, lines).empty());
        EXPECT_EQ(lines, test.lines);
        Emulation::Machine::Instance().Reset();
    }
}

TEST_F(AudioSettings, ErrorsAndWarningsHaveTheirSeverity)
{
    Emu::Capability notWave = Emu::AudioCapability(2, 48000, 16);
    notWave.formatType = FORMAT_VideoInfo;
    // Enumerate returns only the texts of the lines, so the steps are repeated here to get at the
    // severity.
    Plug(Emu::MakeDevice(Emu::Category::Audio, "Microphone", "@device:mic", {AudioPin({notWave})}));
    std::vector<Pin> pins = PinsOfFirstDevice();
    ASSERT_EQ(pins.size(), 1u);
    // At this level the opening and closing lines of the enumeration are not captured, which
    // leaves the warning as the single line.
    LogCapture log(0);
    AudioFormatMap map;
    AudioCaptureSettings::EnumerateCapabilities(pins.front(), map);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].severity, google::GLOG_WARNING);
    EXPECT_EQ(lines[0].text, "Unknown format #0");
}

TEST(AudioSettingsObject, TakesTheHighestRateWithItsDepth)
{
    LogCapture log(30);
    // The argument is one entry of the map: a channel count with its rates and their depths. 48000
    // is the highest rate and brings its 24 bits along; no sample format exists for those, hence
    // SAMPLE_FMT_NONE and "none" in the log.
    const auto settings = AudioCaptureSettings::Create({2, {{22050, 16}, {44100, 16}, {48000, 24}}});
    const auto format = settings->GetFormat();
    EXPECT_EQ(format->GetSampleRate(), 48000);
    EXPECT_EQ(format->GetSampleFormat(), Proc::SAMPLE_FMT_NONE);
    EXPECT_EQ(format->GetChannelLayout(), Proc::CH_LAYOUT_STEREO);
    EXPECT_EQ(settings->GetChannelLayoutDescription().name, "Stereo");
    EXPECT_EQ(settings->GetChannelLayoutDescription().channels, 2);
    EXPECT_EQ(settings->GetDisplayName(), "");
    EXPECT_EQ(settings->GetType(), 2u);
    EXPECT_FALSE(settings->IsDefault());
    // Shared, not copied.
    EXPECT_EQ(settings->GetFormat().get(), format.get());
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"Stereo, 48000 samples per second, none bits created"});

    // Cleared so that the next comparison sees the mono line alone.
    log.Clear();
    // The rate decides before the depth: 44100 Hz with 8 bits wins over 8000 Hz with 16.
    const auto mono = AudioCaptureSettings::Create({1, {{8000, 16}, {44100, 8}}});
    EXPECT_EQ(mono->GetFormat()->GetSampleFormat(), Proc::SAMPLE_FMT_U8);
    EXPECT_EQ(mono->GetFormat()->GetChannelLayout(), Proc::CH_LAYOUT_MONO);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"Mono, 44100 samples per second, u8 bits created"});
}

TEST(AudioSettingsObject, UnsupportedChannelCountOrNoRateThrows)
{
    // Caught by hand because the message is checked too. Searching backwards from position 0 can
    // match only at the start, so whatever follows the line break is left open.
    try {
        AudioCaptureSettings::Create({3, {{44100, 16}}});
        ADD_FAILURE() << "3 channels made settings";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Unsupported channel count: 3\n", 0), 0u) << error.what();
    }
    // A supported channel count is not enough: without a rate there is no format to choose.
    EXPECT_THROW(AudioCaptureSettings::Create({2, {}}), std::logic_error);
}

TEST(AudioSettingsObject, DefaultCopyStartsFromTheEntry)
{
    const auto source = AudioCaptureSettings::Create({2, {{44100, 16}, {48000, 16}}});
    // A host changing the shared format must not leak into later default copies.
    source->GetFormat()->SetSampleRate(44100);
    // Create returns the settings through an interface, and CloneAsDefault is reached through the
    // class; a cast to a reference throws if the object is of another type.
    const auto copy = dynamic_cast<const AudioCaptureSettings&>(*source).CloneAsDefault();
    ASSERT_NE(copy.get(), source.get());
    EXPECT_TRUE(copy->IsDefault());
    EXPECT_FALSE(source->IsDefault());
    EXPECT_NE(copy->GetFormat().get(), source->GetFormat().get());
    // The source now says 44100, but the copy picks the highest rate of the original entry again
    // and gets 48000, in a format object of its own.
    EXPECT_EQ(copy->GetFormat()->GetSampleRate(), 48000);
    EXPECT_EQ(copy->GetFormat()->GetSampleFormat(), Proc::SAMPLE_FMT_S16);
    EXPECT_EQ(copy->GetFormat()->GetChannelLayout(), Proc::CH_LAYOUT_STEREO);
    EXPECT_EQ(copy->GetChannelLayoutDescription().name, "Stereo");
}

TEST(SampleFormatFromBits, OnlyEightAndSixteenBitsHaveAFormat)
{
    EXPECT_EQ(SampleFormatFromBits(8), Proc::SAMPLE_FMT_U8);
    EXPECT_EQ(SampleFormatFromBits(16), Proc::SAMPLE_FMT_S16);
    // The numeric values are fixed as well; they equal those of FFmpeg's AV_SAMPLE_FMT_U8 and
    // AV_SAMPLE_FMT_S16.
    EXPECT_EQ(static_cast<int>(SampleFormatFromBits(8)), 0);
    EXPECT_EQ(static_cast<int>(SampleFormatFromBits(16)), 1);
    // Depths in between are not rounded to a neighbour: 12 gives -1 just as zero and a negative
    // number do.
    for (const int bits : {24, 32, 12, 0, -8})
        EXPECT_EQ(static_cast<int>(SampleFormatFromBits(bits)), -1) << bits;
}

} // namespace
