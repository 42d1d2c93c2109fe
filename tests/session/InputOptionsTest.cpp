/*
 * Checks how a pair of chosen capture units turns into what FFmpeg's dshow input is opened with: a
 * device string and a dictionary of options. Cases() builds fake devices and settings afresh on
 * each call and pairs them with the exact result; the parameterised test picks one entry by index
 * and compares both. Two further tests take a part of that work alone: the frame rate text, which
 * FFmpeg itself parses back, and the replacement of colons in device identifiers.
 */
#include "CaptureSession/FrameRateOption.h"
#include "CaptureSession/InputOptions.h"

#include "FakeCapture.h"

#include "CaptureInterfaces/CaptureType.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/parseutils.h>
}

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Quenda;
using namespace Quenda::Kestrix;
using namespace Quenda::Kestrix::DShow;
using Quenda::TestSupport::FakeAudioSettings;
using Quenda::TestSupport::FakeDevice;
using Quenda::TestSupport::FakeVideoSettings;

namespace {

// A list and not a map, so that a comparison also covers the order of the options.
typedef std::vector<std::pair<std::string, std::string>> Entries;
typedef boost::rational<long long> Rate;

// A colon separates the video and audio parts of a dshow device string, so the expected
// identifiers carry underscores where the device ids have colons and are otherwise the same text.
const std::string kCameraId = "@device:pnp:\\\\?\\usb#vid_046d&pid_0825#{65e8773d}\\global";
const std::string kCameraIdentifier = "@device_pnp_\\\\?\\usb#vid_046d&pid_0825#{65e8773d}\\global";
const std::string kMicrophoneId = "@device:cm:{33D9A762}\\wave:{8C2B5F4E}";
const std::string kMicrophoneIdentifier = "@device_cm_{33D9A762}\\wave_{8C2B5F4E}";

struct Chosen {
    AudioCaptureUnit audio;
    VideoCaptureUnit video;
};

// A camera offering the given sizes at one rate each, with the index-th chosen (or a default
// copy of the first when index is -1).
VideoCaptureUnit Camera(std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes, Rate rate, int index)
{
    // The same objects are held twice: `offered` is the list handed to the device, `own` keeps the
    // concrete type so that one of them can be returned as the chosen setting.
    std::vector<boost::intrusive_ptr<ICaptureSettings>> offered;
    std::vector<boost::intrusive_ptr<FakeVideoSettings>> own;
    for (const auto& size : sizes) {
        own.push_back(FakeVideoSettings::Create(size.first, size.second, rate));
        offered.push_back(own.back());
    }
    const boost::intrusive_ptr<FakeDevice> device =
        FakeDevice::Create(CaptureType::CAPTURE_TYPE_VIDEO, "Camera", kCameraId, offered);
    // A default copy is a separate object, absent from the device's list. It repeats the first
    // size, so `sizes` must not be empty, and an index must lie inside the list.
    const boost::intrusive_ptr<FakeVideoSettings> chosen = index >= 0
        ? own[index]
        : FakeVideoSettings::Create(sizes.front().first, sizes.front().second, rate, true);
    return VideoCaptureUnit(device, chosen);
}

AudioCaptureUnit Microphone(std::vector<int> channelCounts, int index, int bits = 16)
{
    std::vector<boost::intrusive_ptr<ICaptureSettings>> offered;
    std::vector<boost::intrusive_ptr<FakeAudioSettings>> own;
    for (const int channels : channelCounts) {
        own.push_back(FakeAudioSettings::Create(channels, 48000, bits));
        offered.push_back(own.back());
    }
    const boost::intrusive_ptr<FakeDevice> device =
        FakeDevice::Create(CaptureType::CAPTURE_TYPE_AUDIO, "Microphone", kMicrophoneId, offered);
    // The default copy has 16 bits whatever `bits` says; that argument shapes the offered entries
    // only.
    const boost::intrusive_ptr<FakeAudioSettings> chosen =
        index >= 0 ? own[index] : FakeAudioSettings::Create(channelCounts.front(), 48000, 16, true);
    return AudioCaptureUnit(device, chosen);
}

struct Case {
    const char* name;
    Chosen chosen;
    std::string deviceString;
    Entries options;
};

// The parameter is an index into Cases(), not a case itself.
class InputOptionsTest : public testing::TestWithParam<int> {
protected:
    // FFmpeg finds device inputs by name only after libavdevice has registered them.
    static void SetUpTestSuite() { avdevice_register_all(); }
};

std::vector<Case> Cases()
{
    // Size, rate and channel options are expected only where the device offers a choice and the
    // chosen setting is no default copy. The buffer size is rounded up: 640 * 480 * 2 * 30000 /
    // 1001 is 18413586.4, hence 18413587. It follows the driver's exact rate even where the option
    // text is shorter: 10000000/333333 gives 18432019, not the 18432000 of 30/1. At 320x240 and 15
    // frames one second is 2304000 bytes, and no rtbufsize is expected.
    return {
        // rtbufsize: one second of the chosen size at 16 bits a pixel (55296000 for 1280x720 at 30).
        {"VideoAndAudio", {Microphone({1, 2}, 1), Camera({{640, 480}, {1280, 720}}, Rate(30), 1)},
            "video=" + kCameraIdentifier + ":audio=" + kMicrophoneIdentifier,
            {{"sample_rate", "48000"}, {"channels", "2"}, {"sample_size", "16"}, {"audio_buffer_size", "40"},
                {"video_size", "1280x720"}, {"framerate", "30/1"}, {"rtbufsize", "55296000"}}},
        {"AudioOnly", {Microphone({1, 2}, 0), VideoCaptureUnit()}, "audio=" + kMicrophoneIdentifier,
            {{"sample_rate", "48000"}, {"channels", "1"}, {"sample_size", "16"}, {"audio_buffer_size", "40"}}},
        // dshow takes a sample size of at most 16 bits; deeper settings name none.
        {"EightBitAudio", {Microphone({1, 2}, 1, 8), VideoCaptureUnit()}, "audio=" + kMicrophoneIdentifier,
            {{"sample_rate", "48000"}, {"channels", "2"}, {"sample_size", "8"}, {"audio_buffer_size", "40"}}},
        {"TwentyFourBitAudio", {Microphone({1, 2}, 1, 24), VideoCaptureUnit()}, "audio=" + kMicrophoneIdentifier,
            {{"sample_rate", "48000"}, {"channels", "2"}, {"audio_buffer_size", "40"}}},
        {"VideoOnlyFifteenFrames", {AudioCaptureUnit(), Camera({{320, 240}, {640, 480}}, Rate(15), 0)},
            "video=" + kCameraIdentifier, {{"video_size", "320x240"}, {"framerate", "15/1"}}},
        {"NtscRate", {AudioCaptureUnit(), Camera({{320, 240}, {640, 480}}, Rate(30000, 1001), 1)},
            "video=" + kCameraIdentifier, {{"video_size", "640x480"}, {"framerate", "30000/1001"}, {"rtbufsize", "18413587"}}},
        // A driver's top rate (interval 333333) in terms FFmpeg keeps and truncates back to 333333.
        {"DriverTopRate", {AudioCaptureUnit(), Camera({{320, 240}, {640, 480}}, Rate(10000000, 333333), 1)},
            "video=" + kCameraIdentifier, {{"video_size", "640x480"}, {"framerate", "30/1"}, {"rtbufsize", "18432019"}}},
        {"OneOfferedFormatEachLeftToTheDevices", {Microphone({2}, 0), Camera({{640, 480}}, Rate(30), 0)},
            "video=" + kCameraIdentifier + ":audio=" + kMicrophoneIdentifier,
            {{"audio_buffer_size", "40"}, {"rtbufsize", "18432000"}}},
        {"DefaultCopiesLeftToTheDevices", {Microphone({1, 2}, -1), Camera({{640, 480}, {1280, 720}}, Rate(30), -1)},
            "video=" + kCameraIdentifier + ":audio=" + kMicrophoneIdentifier,
            {{"audio_buffer_size", "40"}, {"rtbufsize", "18432000"}}},
        {"NoCompleteUnit", {AudioCaptureUnit(), VideoCaptureUnit()}, "", {}},
    };
}

TEST_P(InputOptionsTest, DeviceStringAndOptionsAreExact)
{
    const Case testCase = Cases()[GetParam()];
    SCOPED_TRACE(testCase.name);
    const InputOptions options(testCase.chosen.audio, testCase.chosen.video);

    // Filled beforehand to show that the text is replaced and not appended to; with no complete
    // unit it must end up empty.
    std::string deviceString = "stale";
    options.BuildInputDeviceString(deviceString);
    EXPECT_EQ(deviceString, testCase.deviceString);
    // The device is named by its identifier, never by its display name.
    EXPECT_EQ(deviceString.find("Camera"), std::string::npos);

    AVDictionary* dictionary = nullptr;
    // An input format is expected even when no unit was chosen and no option is written.
    EXPECT_NE(options.ConfigureInput(&dictionary), nullptr);
    Entries entries;
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches each entry, and passing the previous one
    // moves on. The strings are copied because av_dict_free releases the originals.
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
        entries.emplace_back(entry->key, entry->value);
    av_dict_free(&dictionary);
    EXPECT_EQ(entries, testCase.options);
}

// The case names become part of the test names, so they have to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, InputOptionsTest, testing::Range(0, int(Cases().size())),
    [](const testing::TestParamInfo<int>& info) { return std::string(Cases()[info.param].name); });

// FFmpeg's own reading of the option (bounded terms, truncated interval) must give back the
// device's interval, whatever interval a driver reports.
TEST(InputOptionsFrameRate, FFmpegReadsBackTheDriversInterval)
{
    for (const long long interval : {166666LL, 333333LL, 333334LL, 333366LL, 400000LL, 416666LL, 416667LL, 666666LL,
             666667LL, 1000000LL, 2000000LL, 3000001LL}) {
        SCOPED_TRACE(interval);
        const std::string text = FrameRateOption(Rate(10000000, interval)).value_or("");
        AVRational parsed{0, 1};
        ASSERT_GE(av_parse_video_rate(&parsed, text.c_str()), 0) << text;
        // 30/1 reads back as 10000000 / 30 = 333333, so the neighbouring 333334 needs a different
        // fraction. The cast comes first because a denominator such as 1001 times 10000000 does
        // not fit an int.
        EXPECT_EQ(static_cast<long long>(parsed.den) * 10000000 / parsed.num, interval) << text;
    }
    // Rates FFmpeg keeps exact pass as they are.
    EXPECT_EQ(FrameRateOption(Rate(30000, 1001)), std::optional<std::string>("30000/1001"));
    EXPECT_EQ(FrameRateOption(Rate(25)), std::optional<std::string>("25/1"));
}

TEST(InputOptionsIdentifier, EveryColonBecomesAnUnderscore)
{
    EXPECT_EQ(InputOptions::DeviceIdentifier(kCameraId), kCameraIdentifier);
    // Neighbouring colons are not merged and a trailing one is kept, so the length stays the same.
    EXPECT_EQ(InputOptions::DeviceIdentifier("a::b:"), "a__b_");
}

} // namespace
