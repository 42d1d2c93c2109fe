// The emulated capture input against FFmpeg 5.1's libavdevice/dshow.c, rule by rule: each row
// builds a device for one rule, opens it as the session does and reads what arrives. The row's
// first field names the dshow.c behaviour it mirrors.

#include "FFmpegLog.h"

#include "Emulation/DeviceBuilders.h"
#include "Emulation/Machine.h"
#include "Platform/CaptureInput.h"
#include "core/ProcException.h"
#include "ffmpeg/SafeTypes.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

#include <boost/exception/get_error_info.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace Quenda;
using namespace Quenda::Proc;
using Quenda::TestSupport::FFmpegLog;

namespace {

// A colon separates the video= and audio= parts of a dshow url, so a device registered under a
// name with colons is opened by a form with underscores in their place.
const std::string kCameraName = "@device:pnp:rules-camera";
const std::string kCameraUnique = "@device_pnp_rules-camera";
const std::string kMicrophoneName = "@device:cm:rules-mic";
const std::string kMicrophoneUnique = "@device_cm_rules-mic";
// The tone and the packet length go together: 1000 Hz over 40 ms is 40 cycles, which the audio
// test counts. kBufferMs must agree with the "40" that the audio rows and their loop pass as
// audio_buffer_size.
constexpr int kToneHz = 1000;
constexpr int kBufferMs = 40;

// The parenthesis stays open here and each constant below closes it after FFmpeg's error text.
// Descriptions are compared whole, so a change of wording in the exception fails every row that
// expects a refusal.
const std::string kOpenFailed = "Can't open file: unsupported format or file is corrupted (";
const std::string kEio = kOpenFailed + "Input/output error)";
const std::string kErange = kOpenFailed + "Numerical result out of range)";
const std::string kEinval = kOpenFailed + "Invalid argument)";

using Options = std::vector<std::pair<const char*, const char*>>;

// What one opening gave: the refusal's description, or the stream and its first packet.
struct Outcome {
    // Empty means that the device opened. Both tables use "" in the same sense.
    std::string failure;
    std::string log;
    // Outcome has no destructor and frees nothing, so a copy would share this pointer. The fixture
    // owns it and releases it before the next opening and in TearDown. It stays null when the
    // opening is refused.
    AVCodecParameters* parameters = nullptr;
    AVRational frameRate{0, 1};
    // Stays empty after a refusal, and also when the device opened but the first read failed,
    // which the tests then notice by the packet's size.
    std::vector<std::uint8_t> packet;
};

// Keeps the result of the latest opening. Open returns a reference to that one member, so a result
// must be checked before Open is called again.
class DshowRules : public testing::Test {
protected:
    // Registration is process-wide, so once for the suite is enough, but it has to come before a
    // device format is looked up by name.
    static void SetUpTestSuite() { avdevice_register_all(); }
    void SetUp() override { Emulation::Machine::Instance().Reset(); }
    void TearDown() override
    {
        // Freeing a null pointer is allowed, so this also serves a test whose last row was
        // refused.
        avcodec_parameters_free(&outcome.parameters);
        Emulation::Machine::Instance().Reset();
    }

    // Opens url with options on a machine holding device, reads one packet of the first stream.
    const Outcome& Open(const Emulation::Device& device, const std::string& url, const Options& options)
    {
        // The machine is a single shared instance and a table's rows reuse one device name, so the
        // device of the row before has to go first.
        Emulation::Machine::Instance().Reset();
        Emulation::Machine::Instance().AddDevice(device);
        // Must come before the assignment below, which would overwrite the pointer and leak the
        // parameters of the previous row.
        avcodec_parameters_free(&outcome.parameters);
        outcome = Outcome();
        // Warnings and worse, so a refusal can be read back by its words.
        const FFmpegLog log(AV_LOG_WARNING);
        SafeDictionary dictionary;
        // With flags 0 the dictionary copies key and value, and a key given twice keeps its last
        // value.
        for (const auto& [key, value] : options)
            av_dict_set(dictionary.Address(), key, value, 0);
        const AVInputFormat* format = Platform::FindCaptureInputFormat("dshow");
        // Preparing the input and opening it are both inside the try, so a refusal from either one
        // ends up in failure.
        try {
            Platform::PrepareCaptureInput(format, url, dictionary.Address());
            SafeFormatContextInput input(url, format, dictionary.Address());
            // The stream's parameters belong to the format context, which goes out of scope with
            // this block, while the test compares them afterwards. Hence a copy of the values
            // rather than the pointer.
            outcome.parameters = avcodec_parameters_alloc();
            avcodec_parameters_copy(outcome.parameters, input.Get()->streams[0]->codecpar);
            outcome.frameRate = input.Get()->streams[0]->avg_frame_rate;
            AVPacket packet{};
            // The packet's bytes are copied into the vector below because they are examined after
            // packet and input are gone. A negative result from av_read_frame is not recorded as a
            // failure, it just leaves the vector empty.
            SafePacket guard(&packet);
            if (av_read_frame(input.Get(), &packet) >= 0)
                outcome.packet.assign(packet.data, packet.data + packet.size);
        } catch (const ParserException& error) {
            // The error info may be absent from the exception. The substitute text keeps failure
            // non-empty then, as an empty one would pass for a device that opened.
            const std::string* description = boost::get_error_info<TagDescription>(error);
            outcome.failure = description != nullptr ? *description : "no description";
        }
        // Read after the try block, so an opening that succeeded has its log too, and before log
        // goes out of scope.
        outcome.log = FFmpegLog::Text();
        return outcome;
    }

    Outcome outcome;
};

// The log line a row expects and, when it expects a refusal, that refusal; false when the row was
// a refusal (nothing more to check), true when the opening should have succeeded.
bool CheckRefusal(const Outcome& result, const char* logged, const std::string& failure)
{
    // EXPECT rather than ASSERT, because a fatal gtest assertion can be used only in a function
    // returning void. A null logged leaves the log unchecked.
    if (logged != nullptr) {
        EXPECT_NE(result.log.find(logged), std::string::npos) << result.log;
    }
    // If a refusal was expected but the device opened, the comparison fails with "" as the actual
    // value and the row ends there. In the opposite case, an unexpected refusal, the function
    // still returns true, so callers must assert an empty failure before they use the stream.
    if (!failure.empty()) {
        EXPECT_EQ(result.failure, failure);
        return false;
    }
    return true;
}

// Builds an audio device with one pin. currentFormat is an index into capabilities: with 48000 Hz
// stereo first and 22050 Hz mono second, 1 makes the mono format current.
Emulation::Device Microphone(std::vector<Emulation::Capability> capabilities, std::size_t currentFormat = 0)
{
    Emulation::Pin pin = Emulation::CapturePin(Emulation::RecordKind::Audio, std::move(capabilities));
    pin.streamConfig->currentFormat = currentFormat;
    Emulation::Device device = Emulation::MakeDevice(Emulation::Category::Audio, "Microphone", kMicrophoneName, {pin});
    // A known frequency lets the test recognise the signal in the delivered bytes, whatever their
    // depth and channel count.
    device.input.toneFrequency = kToneHz;
    return device;
}

// Each inner list becomes one pin, named and numbered by its position, so the order of the lists
// is the order of the device's pins. A row with two lists tests the step from pin to pin, a row
// with two capabilities in one list the search within a pin.
Emulation::Device Camera(std::vector<std::vector<Emulation::Capability>> pins, std::size_t currentFormat = 0,
    std::optional<int> reportedCount = std::nullopt)
{
    std::vector<Emulation::Pin> built;
    for (std::size_t index = 0; index < pins.size(); ++index) {
        Emulation::Pin pin = Emulation::CapturePin(Emulation::RecordKind::Video, std::move(pins[index]), "Capture " + std::to_string(index),
            std::to_string(index));
        // The current format and the reported count go to the first pin alone. A count of 1 on a
        // pin with two capabilities makes it announce fewer than it holds, which puts the second
        // out of reach.
        if (index == 0) {
            pin.streamConfig->currentFormat = currentFormat;
            pin.streamConfig->reportedCount = reportedCount;
        }
        built.push_back(std::move(pin));
    }
    return Emulation::MakeDevice(Emulation::Category::Video, "Camera", kCameraName, std::move(built));
}

// Lowers the minimum and leaves the maximum alone, so a 1920x1080 capability given 320x240 covers
// the sizes between them. Like the helpers below, it takes the capability by value and returns the
// changed copy, so calls can be wrapped around a builder within a row.
Emulation::Capability Sizes(Emulation::Capability capability, LONG minWidth, LONG minHeight)
{
    capability.minWidth = minWidth;
    capability.minHeight = minHeight;
    return capability;
}

// Ten bytes cannot hold a VIDEOINFOHEADER, which takes 88, nor the longer VIDEOINFOHEADER2. The
// other fields still match the request, so the block's size alone can be why the capability is
// passed over.
Emulation::Capability ShortBlock(Emulation::Capability capability)
{
    capability.formatBlockSize = 10;
    return capability;
}

// Changes the type and keeps the audio values, so a row can show that matching numbers do not help
// a capability of the wrong type.
Emulation::Capability WithFormatType(Emulation::Capability capability, const GUID& formatType)
{
    capability.formatType = formatType;
    return capability;
}

// Marks a capability that matches in every value but cannot be fetched. Placed first in a row, it
// shows that the search goes on after the failure instead of stopping.
Emulation::Capability Failing(Emulation::Capability capability)
{
    capability.fails = true;
    return capability;
}

// Widens the advertised ranges while the format itself keeps its values: a 48000 Hz capability
// with a range of 8000 to 96000 still does not match a request for 44100.
Emulation::Capability WithRanges(Emulation::Capability capability, Emulation::Range channels, Emulation::Range rates)
{
    capability.channelRange = channels;
    capability.sampleRateRange = rates;
    return capability;
}

// Channel 0 of interleaved PCM in bytes-wide little-endian samples (8 bits unsigned), as numbers.
std::vector<double> FirstChannel(const std::vector<std::uint8_t>& data, int bytes, int channels)
{
    std::vector<double> samples;
    const std::size_t frame = std::size_t(bytes) * std::size_t(channels);
    // The test for a zero frame keeps the loop from running forever, as at would never advance. An
    // incomplete frame at the end is left out.
    for (std::size_t at = 0; frame > 0 && at + frame <= data.size(); at += frame) {
        if (bytes == 1) {
            // Unsigned 8-bit PCM has its silence at 128. Moving that to 0 gives the samples a
            // sign, which the count of crossings depends on.
            samples.push_back(double(data[at]) - 128.0);
            continue;
        }
        std::uint64_t value = 0;
        // Puts the bytes together lowest first, independent of the host's byte order, and so
        // handles 3-byte samples, for which there is no integer type.
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t(data[at + std::size_t(i)]) << (8 * i);
        // Moves the sample's sign bit to bit 63 so that the arithmetic shift back copies it
        // downwards. For 2 bytes the shift is 48 and 0xFFFF becomes -1; for 3 bytes it is 40 and
        // 0x800000 becomes -8388608.
        const int shift = 64 - 8 * bytes;
        samples.push_back(double(std::int64_t(value << shift) >> shift));
    }
    return samples;
}

// Counts the steps from a negative sample to one at or above zero, one for each full cycle of a
// tone. A sample of exactly 0 counts as risen, so a crossing that lands on it is neither missed
// nor counted twice. Fewer than two samples give 0.
int UpwardCrossings(const std::vector<double>& samples)
{
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        crossings += samples[i - 1] < 0 && samples[i] >= 0 ? 1 : 0;
    return crossings;
}

// Each row opens a microphone with certain capabilities and options, then checks which capability
// was chosen, both by the stream's parameters and by the PCM in the first packet.
TEST_F(DshowRules, AudioChoiceAndDelivery)
{
    using Emulation::AudioCapability;
    // Two capabilities that differ only in depth, 8 bits first. The order matters: a request
    // without sample_size must end at the 8-bit one, and only a request for 16 gets past it.
    const auto lineIn = [] { return std::vector<Emulation::Capability>{AudioCapability(2, 44100, 8), AudioCapability(2, 44100, 16)}; };
    struct Row {
        const char* dshow;
        std::vector<Emulation::Capability> capabilities;
        // Decides the outcome when the options name no sample rate, channel count or sample size.
        std::size_t currentFormat;
        Options options;
        std::string failure; // "" when it opens
        const char* logged;  // words the refusal logs, or nullptr
        // A row that expects a refusal fills this field and those after it with neutral values,
        // since the loop moves on before comparing them.
        AVCodecID codec;
        AVSampleFormat format;
        int rate;
        int channels;
        // Stated apart from codec and format because a depth may have neither: the 24-bit row
        // expects no codec and no sample format, yet 3 bytes for each sample.
        int bytesPerSample;
    };
    const Row rows[] = {
        {"dshow_cycle_formats: the first capability whose nSamplesPerSec and nChannels match, whatever its wBitsPerSample",
            lineIn(), 0, {{"sample_rate", "44100"}, {"channels", "2"}}, "", nullptr, AV_CODEC_ID_PCM_U8, AV_SAMPLE_FMT_U8,
            44100, 2, 1},
        {"dshow_cycle_formats: requested_sample_size must equal wBitsPerSample", lineIn(), 0,
            {{"sample_rate", "44100"}, {"channels", "2"}, {"sample_size", "16"}}, "", nullptr, AV_CODEC_ID_PCM_S16LE,
            AV_SAMPLE_FMT_S16, 44100, 2, 2},
        {"options[]: sample_size 0 (the default) is not asked for", lineIn(), 0,
            {{"sample_rate", "44100"}, {"channels", "2"}, {"sample_size", "0"}}, "", nullptr, AV_CODEC_ID_PCM_U8,
            AV_SAMPLE_FMT_U8, 44100, 2, 1},
        {"options[]: sample_size is an int option of range 0..16", lineIn(), 0, {{"sample_size", "24"}}, kErange, nullptr,
            AV_CODEC_ID_NONE, AV_SAMPLE_FMT_NONE, 0, 0, 0},
        {"options[]: channels is an int option of range 0..INT_MAX", lineIn(), 0, {{"channels", "-2"}}, kErange, nullptr,
            AV_CODEC_ID_NONE, AV_SAMPLE_FMT_NONE, 0, 0, 0},
        {"options[]: sample_rate is parsed as a number", lineIn(), 0, {{"sample_rate", "fast"}}, kEinval, nullptr,
            AV_CODEC_ID_NONE, AV_SAMPLE_FMT_NONE, 0, 0, 0},
        {"dshow_cycle_formats: sample_rate 0 is not asked for, channels alone choose",
            {AudioCapability(2, 48000, 16), AudioCapability(1, 22050, 16)}, 0, {{"sample_rate", "0"}, {"channels", "1"}}, "",
            nullptr, AV_CODEC_ID_PCM_S16LE, AV_SAMPLE_FMT_S16, 22050, 1, 2},
        {"dshow_cycle_formats: the WAVEFORMATEX values are compared, never the AUDIO_STREAM_CONFIG_CAPS ranges",
            {WithRanges(AudioCapability(2, 48000, 16), {1, 8}, {8000, 96000})}, 0, {{"sample_rate", "44100"}, {"channels", "2"}},
            kEio, "format not offered by the device: audio=@device_cm_rules-mic sample_rate=44100 channels=2",
            AV_CODEC_ID_NONE, AV_SAMPLE_FMT_NONE, 0, 0, 0},
        {"dshow_should_set_format: with no audio option the pin's current format (dshow_get_default_format)",
            {AudioCapability(2, 48000, 16), AudioCapability(1, 22050, 8)}, 1, {{"audio_buffer_size", "40"}}, "", nullptr,
            AV_CODEC_ID_PCM_U8, AV_SAMPLE_FMT_U8, 22050, 1, 1},
        {"dshow_cycle_formats: a format type other than FORMAT_WaveFormatEx is skipped",
            {WithFormatType(AudioCapability(2, 44100, 8), FORMAT_VideoInfo), AudioCapability(2, 44100, 16)}, 0,
            {{"sample_rate", "44100"}, {"channels", "2"}}, "", nullptr, AV_CODEC_ID_PCM_S16LE, AV_SAMPLE_FMT_S16, 44100, 2, 2},
        {"dshow_cycle_formats: a capability GetStreamCaps fails for is skipped",
            {Failing(AudioCapability(2, 44100, 8)), AudioCapability(2, 44100, 16)}, 0,
            {{"sample_rate", "44100"}, {"channels", "2"}}, "", nullptr, AV_CODEC_ID_PCM_S16LE, AV_SAMPLE_FMT_S16, 44100, 2, 2},
        {"dshow_add_device: sample_fmt_bits_per_sample and waveform_codec_id give 24-bit PCM no codec",
            {AudioCapability(2, 48000, 24)}, 0, {{"sample_rate", "48000"}, {"channels", "2"}}, "", nullptr, AV_CODEC_ID_NONE,
            AV_SAMPLE_FMT_NONE, 48000, 2, 3},
        {"dshow_add_device: 32 bits are pcm_s32le", {AudioCapability(2, 48000, 32)}, 0, {{"channels", "2"}}, "", nullptr,
            AV_CODEC_ID_PCM_S32LE, AV_SAMPLE_FMT_S32, 48000, 2, 4},
        {"dshow_add_device: ch_layout.nb_channels only, no order, for 4 channels", {AudioCapability(4, 48000, 16)}, 0,
            {{"channels", "4"}}, "", nullptr, AV_CODEC_ID_PCM_S16LE, AV_SAMPLE_FMT_S16, 48000, 4, 2},
        {"dshow_add_device: ch_layout.nb_channels only, no order, for 6 channels", {AudioCapability(6, 48000, 16)}, 0,
            {{"channels", "6"}}, "", nullptr, AV_CODEC_ID_PCM_S16LE, AV_SAMPLE_FMT_S16, 48000, 6, 2},
        // The emulation's own bound: dshow would open it; the emulated microphone cannot make it.
        {"(emulation) a capability beyond what the emulated microphone can make is refused by name",
            {AudioCapability(96, 48000, 16)}, 0, {{"channels", "96"}}, kEio,
            "format beyond what the emulated input can deliver: audio=@device_cm_rules-mic: 96 channels, at most 64",
            AV_CODEC_ID_NONE, AV_SAMPLE_FMT_NONE, 0, 0, 0},
    };
    for (const Row& row : rows) {
        // Adds the row's rule to the message of any assertion that fails below, including those
        // inside CheckRefusal.
        SCOPED_TRACE(row.dshow);
        Options options = row.options;
        // A row that sets no buffer length gets 40 ms, so that the packet has the size computed
        // below. This option does not count as a request for a format: the row for the pin's
        // current format passes it and still gets that format.
        bool haveBuffer = false;
        for (const auto& option : options)
            haveBuffer = haveBuffer || std::string(option.first) == "audio_buffer_size";
        if (!haveBuffer)
            options.emplace_back("audio_buffer_size", "40");
        const Outcome& result = Open(Microphone(row.capabilities, row.currentFormat), "audio=" + kMicrophoneUnique, options);
        if (!CheckRefusal(result, row.logged, row.failure))
            continue;
        // Fatal, because parameters is null after a refusal and is dereferenced below. It ends the
        // whole test, so the rows after it are not run.
        ASSERT_EQ(result.failure, "");
        ASSERT_NE(result.parameters, nullptr);
        EXPECT_EQ(result.parameters->codec_id, row.codec);
        EXPECT_EQ(result.parameters->format, row.format);
        EXPECT_EQ(result.parameters->sample_rate, row.rate);
        EXPECT_EQ(result.parameters->ch_layout.nb_channels, row.channels);
        // Expected for mono and stereo as well as for 4 and 6 channels: the stream states how many
        // channels there are, not which speakers they belong to.
        EXPECT_EQ(result.parameters->ch_layout.order, AV_CHANNEL_ORDER_UNSPEC);
        // What arrives is the chosen capability's own PCM: its depth, its channels, the tone.
        const int frames = row.rate * kBufferMs / 1000;
        // At 44100 Hz, 40 ms are 1764 frames, so 8-bit stereo gives 3528 bytes; at 48000 Hz they
        // are 1920 frames, so 24-bit stereo gives 11520. A packet taken from the wrong capability
        // would differ in size even if the parameters looked right.
        ASSERT_EQ(result.packet.size(), std::size_t(frames) * std::size_t(row.channels * row.bytesPerSample));
        const int cycles = UpwardCrossings(FirstChannel(result.packet, row.bytesPerSample, row.channels));
        // 40 cycles are expected. One more or less is allowed because the packet's ends may cut a
        // cycle: a tone that starts at 0 has no negative sample before its first rise, which is
        // then not counted.
        EXPECT_NEAR(cycles, kToneHz * kBufferMs / 1000, 1);
    }
}

// Each row opens a camera and checks the chosen format, size and rate, then the first packet.
// Where two capabilities could both match, they differ in pixel format or interval range, so the
// result tells which one was taken.
TEST_F(DshowRules, VideoChoiceAndDelivery)
{
    using Emulation::VideoCapability;
    const GUID& vih = FORMAT_VideoInfo;
    const GUID& vih2 = FORMAT_VideoInfo2;
    // All that matters about this value is that it equals neither of the two format types above.
    const GUID other = {0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
    // The last two arguments are frame intervals in units of 100 ns, and the defaults fix the rate
    // at 333333, about 30 frames a second. Note the default types: yuy2 uses VIDEOINFOHEADER and
    // nv12 VIDEOINFOHEADER2, and rows that leave the type out rely on that.
    const auto yuy2 = [&](LONG w, LONG h, const GUID& type = FORMAT_VideoInfo, LONGLONG min = 333333, LONGLONG max = 333333) {
        return VideoCapability(w, h, min, max, MEDIASUBTYPE_YUY2, type);
    };
    const auto nv12 = [&](LONG w, LONG h, const GUID& type = FORMAT_VideoInfo2, LONGLONG min = 333333, LONGLONG max = 333333) {
        return VideoCapability(w, h, min, max, MEDIASUBTYPE_NV12, type);
    };
    // 30 frames a second becomes the interval 10000000 / 30 = 333333 after truncation, which just
    // meets the default range of the two lambdas.
    const Options vga30 = {{"video_size", "640x480"}, {"framerate", "30"}};
    struct Row {
        const char* dshow;
        Emulation::Device camera;
        Options options;
        std::string failure; // "" when it opens
        const char* logged;  // words the refusal logs, or nullptr
        AVCodecID codec;
        AVPixelFormat format;
        int width;
        int height;
        // Compared by value, so its terms need not be those the stream holds.
        AVRational frameRate;
    };
    // This is slightly more than 30, so a row that expected 30/1 would fail.
    const AVRational ntscInterval{10000000, 333333}; // 30 fps as interval 333333 gives it back
    // The row for 30000/1001 shows how a rate is matched: 1001 * 10000000 / 30000 truncates to
    // 333666, which lies outside 333333 to 333333 but inside 333333 to 666666, so the second
    // capability is taken. The stream then reports 10000000/333666, in lowest terms
    // 5000000/166833. In the row with video_size alone the header's interval of 400000 gives 25.
    const Row rows[] = {
        {"dshow_cycle_formats: a VIDEOINFOHEADER match is held back while a later VIDEOINFOHEADER2 match is looked for",
            Camera({{yuy2(640, 480, vih), nv12(640, 480, vih2)}}), vga30, "", nullptr, AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_NV12,
            640, 480, ntscInterval},
        {"dshow_cycle_formats: the held VIDEOINFOHEADER match is set when no VIDEOINFOHEADER2 one comes",
            Camera({{yuy2(640, 480, vih), nv12(320, 240, vih2)}}), vga30, "", nullptr, AV_CODEC_ID_RAWVIDEO,
            AV_PIX_FMT_YUYV422, 640, 480, ntscInterval},
        {"dshow_cycle_formats: only the first VIDEOINFOHEADER match is held",
            Camera({{yuy2(640, 480, vih), VideoCapability(640, 480, 333333, 333333, MEDIASUBTYPE_UYVY, vih)}}), vga30, "",
            nullptr, AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_YUYV422, 640, 480, ntscInterval},
        {"dshow_cycle_formats: a VIDEOINFOHEADER2 match is set at once, a later VIDEOINFOHEADER never looked at",
            Camera({{nv12(640, 480, vih2), yuy2(640, 480, vih)}}), vga30, "", nullptr, AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_NV12,
            640, 480, ntscInterval},
        {"dshow_cycle_pins: a pin's held VIDEOINFOHEADER match is set before the next pin is looked at",
            Camera({{yuy2(640, 480, vih)}, {nv12(640, 480, vih2)}}), vga30, "", nullptr, AV_CODEC_ID_RAWVIDEO,
            AV_PIX_FMT_YUYV422, 640, 480, ntscInterval},
        {"dshow_get_format_info: a format type other than VIDEOINFOHEADER(2) is skipped",
            Camera({{nv12(640, 480, other), yuy2(640, 480, vih)}}), vga30, "", nullptr, AV_CODEC_ID_RAWVIDEO,
            AV_PIX_FMT_YUYV422, 640, 480, ntscInterval},
        {"dshow_get_format_info: a format block too short to hold its header is not opened (dshow would read past it)",
            Camera({{ShortBlock(nv12(640, 480, vih2)), yuy2(640, 480, vih)}}), vga30, "", nullptr, AV_CODEC_ID_RAWVIDEO,
            AV_PIX_FMT_YUYV422, 640, 480, ntscInterval},
        {"dshow_cycle_formats: GetNumberOfCapabilities' count bounds the capabilities looked at",
            Camera({{yuy2(640, 480, vih), nv12(640, 480, vih2)}}, 0, 1), vga30, "", nullptr, AV_CODEC_ID_RAWVIDEO,
            AV_PIX_FMT_YUYV422, 640, 480, ntscInterval},
        {"dshow_cycle_formats: the size lies within [MinOutputSize, MaxOutputSize] and is set in the header",
            Camera({{Sizes(nv12(1920, 1080), 320, 240)}}), {{"video_size", "1280x720"}, {"framerate", "30"}}, "", nullptr,
            AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_NV12, 1280, 720, ntscInterval},
        {"dshow_cycle_formats: a size outside [MinOutputSize, MaxOutputSize] matches nothing",
            Camera({{Sizes(nv12(1920, 1080), 320, 240)}}), {{"video_size", "160x120"}}, kEio,
            "format not offered by the device: video=@device_pnp_rules-camera video_size=160x120", AV_CODEC_ID_NONE,
            AV_PIX_FMT_NONE, 0, 0, {0, 1}},
        {"dshow_cycle_formats: the interval den*10^7/num (30000/1001: 333666) lies within [MinFrameInterval, MaxFrameInterval]",
            Camera({{nv12(640, 480, vih2, 333333, 333333), nv12(640, 480, vih2, 333333, 666666)}}),
            {{"video_size", "640x480"}, {"framerate", "30000/1001"}}, "", nullptr, AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_NV12,
            640, 480, {5000000, 166833}},
        {"dshow_read_header: av_parse_video_rate bounds the terms (10000000/333333 is 1000001/33333, interval 333332)",
            Camera({{nv12(640, 480)}}), {{"video_size", "640x480"}, {"framerate", "10000000/333333"}}, kEio,
            "format not offered by the device: video=@device_pnp_rules-camera video_size=640x480 framerate=10000000/333333",
            AV_CODEC_ID_NONE, AV_PIX_FMT_NONE, 0, 0, {0, 1}},
        {"dshow_read_header: a framerate av_parse_video_rate cannot read is refused with EIO",
            Camera({{nv12(640, 480)}}), {{"framerate", "fast"}}, kEio, nullptr, AV_CODEC_ID_NONE, AV_PIX_FMT_NONE, 0, 0, {0, 1}},
        {"options[]: video_size is an image size the option parser reads", Camera({{nv12(640, 480)}}),
            {{"video_size", "big"}}, kEinval, nullptr, AV_CODEC_ID_NONE, AV_PIX_FMT_NONE, 0, 0, {0, 1}},
        {"dshow_add_device: with video_size only, the rate is the header's AvgTimePerFrame",
            Camera({{nv12(640, 480, vih2, 400000, 666666)}}), {{"video_size", "640x480"}}, "", nullptr, AV_CODEC_ID_RAWVIDEO,
            AV_PIX_FMT_NV12, 640, 480, {25, 1}},
        // 15 is interval 666666, which the stream's time base gives back as 5000000/333333.
        {"dshow_add_device: with framerate only, the size is the header's, the rate the interval's", Camera({{nv12(800, 600, vih2, 333333, 666666)}}),
            {{"framerate", "15"}}, "", nullptr, AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_NV12, 800, 600, {5000000, 333333}},
        {"dshow_cycle_formats: a MinFrameInterval of 0 is a bound like any other",
            Camera({{nv12(640, 480, vih2, 0, 666666)}}), vga30, "", nullptr, AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_NV12, 640, 480,
            ntscInterval},
        {"dshow_should_set_format: with no video option the pin's current format is looked for (dshow_get_default_format)",
            Camera({{yuy2(640, 480), VideoCapability(1280, 720, 333333, 333333, MEDIASUBTYPE_MJPG, vih)}}, 1), {}, "", nullptr,
            AV_CODEC_ID_MJPEG, AV_PIX_FMT_NONE, 1280, 720, ntscInterval},
        {"dshow_cycle_formats: the current format's values find a VIDEOINFOHEADER2 twin of a VIDEOINFOHEADER current format",
            Camera({{yuy2(640, 480, vih), yuy2(640, 480, vih2, 333333, 666666)}}), {}, "", nullptr, AV_CODEC_ID_RAWVIDEO,
            AV_PIX_FMT_YUYV422, 640, 480, ntscInterval},
        // The emulation's own bound: dshow would open it; the emulated camera cannot make it.
        {"(emulation) a frame size beyond the emulated camera's is refused by name, not as a rate",
            Camera({{nv12(8193, 8193)}}), {{"video_size", "8193x8193"}, {"framerate", "30"}}, kEio,
            "format beyond what the emulated input can deliver: video=@device_pnp_rules-camera: 8193x8193, at most 8192x8192",
            AV_CODEC_ID_NONE, AV_PIX_FMT_NONE, 0, 0, {0, 1}},
        {"dshow_cycle_formats: no granularity is looked at, an odd size within the range is set",
            Camera({{Sizes(nv12(640, 480), 160, 120)}}), {{"video_size", "321x241"}}, "", nullptr, AV_CODEC_ID_RAWVIDEO,
            AV_PIX_FMT_NV12, 321, 241, ntscInterval},
        {"(emulation) H.264 at an odd size within a range is refused by name",
            Camera({{Sizes(VideoCapability(640, 480, 333333, 333333, MEDIASUBTYPE_H264, vih2), 160, 120)}}),
            {{"video_size", "321x240"}}, kEio,
            "format beyond what the emulated input can deliver: video=@device_pnp_rules-camera: H.264 at the odd size 321x240",
            AV_CODEC_ID_NONE, AV_PIX_FMT_NONE, 0, 0, {0, 1}},
        {"(emulation) the same with the format left to the device", Camera({{nv12(8193, 8193)}}), {}, kEio,
            "format beyond what the emulated input can deliver: video=@device_pnp_rules-camera: 8193x8193, at most 8192x8192",
            AV_CODEC_ID_NONE, AV_PIX_FMT_NONE, 0, 0, {0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dshow);
        // The returned reference is to the fixture's own outcome, which the next pass of the loop
        // overwrites.
        const Outcome& result = Open(row.camera, "video=" + kCameraUnique, row.options);
        if (!CheckRefusal(result, row.logged, row.failure))
            continue;
        ASSERT_EQ(result.failure, "");
        ASSERT_NE(result.parameters, nullptr);
        EXPECT_EQ(result.parameters->codec_id, row.codec);
        EXPECT_EQ(result.parameters->width, row.width);
        EXPECT_EQ(result.parameters->height, row.height);
        // av_cmp_q returns 0 for equal values whatever their terms. The two terms are printed by
        // hand because the assertion itself would show just the comparison's result.
        EXPECT_EQ(av_cmp_q(result.frameRate, row.frameRate), 0) << result.frameRate.num << "/" << result.frameRate.den;
        // Fatal, as the branch for compressed video indexes into the packet.
        ASSERT_FALSE(result.packet.empty());
        // A raw frame's size follows from its format and dimensions, while a JPEG's depends on the
        // picture, so that one is recognised by its first bytes. Odd sizes round the chroma up:
        // NV12 at 321x241 takes 321 * 241 = 77361 bytes of luma and 322 * 121 = 38962 of chroma,
        // 116323 in all.
        if (row.codec == AV_CODEC_ID_RAWVIDEO) {
            EXPECT_EQ(result.parameters->format, row.format);
            // A frame of the chosen capability's layout at the chosen size.
            EXPECT_EQ(result.packet.size(), std::size_t(av_image_get_buffer_size(row.format, row.width, row.height, 1)));
        } else {
            // A JPEG picture: SOI first.
            EXPECT_EQ(result.packet[0], 0xFF);
            EXPECT_EQ(result.packet[1], 0xD8);
        }
    }
}

} // namespace
