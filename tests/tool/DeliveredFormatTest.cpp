/*
 * Runs the recording tool as a separate process on emulated devices described in JSON, then checks
 * the file it wrote through what ffprobe and ffmpeg report about it. Two fixtures share that
 * pattern: SetUp saves a device profile, a helper runs the tool with it, and the test compares the
 * resulting streams with the profile's capabilities. One fixture hands back the parsed streams of
 * a two-second take. The other keeps the finished process, so a test can also examine its exit
 * code and error text, including for a recording that must be refused.
 */
#include "ToolProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Devices that, left to their own format, deliver their pin's first capability: a camera of one
// size whose first capability runs at 15 fps (the settings' highest rate is 30), a microphone of
// one channel count whose first rate is 22050 Hz (the settings' highest is 48000), a microphone
// whose first capability is mono while its settings list stereo first, a two-size camera whose
// first capability is its smaller size at 15 fps, and a 24-bit microphone.
const char* const kProfile = R"json({
  "devices": [
    { "category": "video", "friendlyName": "One Size Camera", "displayName": "@device:pnp:one-size",
      "pins": [ { "name": "Capture", "id": "0", "mediaTypes": ["video"],
        "streamConfig": { "capabilities": [
          { "subtype": "YUY2", "width": 320, "height": 240, "minFrameInterval": 666666, "maxFrameInterval": 666666 },
          { "subtype": "YUY2", "width": 320, "height": 240, "minFrameInterval": 333333, "maxFrameInterval": 333333 } ] } } ] },
    { "category": "video", "friendlyName": "Two Size Camera", "displayName": "@device:pnp:two-size",
      "pins": [ { "name": "Capture", "id": "0", "mediaTypes": ["video"],
        "streamConfig": { "capabilities": [
          { "subtype": "YUY2", "width": 320, "height": 240, "minFrameInterval": 666666, "maxFrameInterval": 666666 },
          { "subtype": "YUY2", "width": 640, "height": 480, "minFrameInterval": 333333, "maxFrameInterval": 333333 } ] } } ] },
    { "category": "audio", "friendlyName": "Low Rate Microphone", "displayName": "@device:cm:low-rate",
      "pins": [ { "name": "Capture", "id": "0", "mediaTypes": ["audio"],
        "streamConfig": { "record": "audio", "capabilities": [
          { "channels": 2, "sampleRate": 22050, "bitsPerSample": 16 },
          { "channels": 2, "sampleRate": 48000, "bitsPerSample": 16 } ] } } ] },
    { "category": "audio", "friendlyName": "Mono First Microphone", "displayName": "@device:cm:mono-first",
      "pins": [ { "name": "Capture", "id": "0", "mediaTypes": ["audio"],
        "streamConfig": { "record": "audio", "capabilities": [
          { "channels": 1, "sampleRate": 48000, "bitsPerSample": 16 },
          { "channels": 2, "sampleRate": 48000, "bitsPerSample": 16 } ] } } ] },
    { "category": "audio", "friendlyName": "Deep Microphone", "displayName": "@device:cm:deep",
      "pins": [ { "name": "Capture", "id": "0", "mediaTypes": ["audio"],
        "streamConfig": { "record": "audio", "capabilities": [
          { "channels": 2, "sampleRate": 44100, "bitsPerSample": 32 },
          { "channels": 1, "sampleRate": 44100, "bitsPerSample": 32 } ] } } ] },
    { "category": "video", "friendlyName": "Jpeg Camera", "displayName": "@device:pnp:jpeg",
      "pins": [ { "name": "Capture", "id": "0", "mediaTypes": ["video"],
        "streamConfig": { "capabilities": [
          { "subtype": "MJPG", "width": 320, "height": 240, "minFrameInterval": 333333, "maxFrameInterval": 333333 } ] } } ] },
    { "category": "video", "friendlyName": "Nv12 Camera", "displayName": "@device:pnp:nv12",
      "pins": [ { "name": "Capture", "id": "0", "mediaTypes": ["video"],
        "streamConfig": { "capabilities": [
          { "subtype": "NV12", "width": 320, "height": 240, "minFrameInterval": 333333, "maxFrameInterval": 333333 } ] } } ] }
  ]
})json";

// ffprobe's description of each stream. A kind the file lacks stays an empty object, whose numbers
// read as 0 and whose strings read as empty, so a missing stream fails the comparisons instead of
// crashing the test.
struct Streams {
    QJsonObject video;
    QJsonObject audio;
};

class DeliveredFormatTool : public ToolTesting::ToolFixture {
protected:
    // The profile has to be on disk before the tool starts; gtest calls this ahead of each test,
    // on a fresh fixture object.
    void SetUp() override { SaveProfile("delivered.json", kProfile); }

    // Records two seconds with kestrix-capture, as a user would, and reads the file back with
    // ffprobe.
    Streams Record(const QString& name, const QStringList& options)
    {
        const QString output = dir.filePath(name);
        const ToolTesting::ToolRun run =
            ToolTesting::RunTool(QStringList{"record", "--output", output, "--seconds", "2", "--profile", profile} + options);
        // A function that returns a value cannot use the ASSERT macros, since they leave with a
        // plain return. After a failed run the probe therefore still happens, and the caller's own
        // checks fail as well.
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        Streams streams;
        for (const auto& value : ToolTesting::Probe(output, {"-show_streams"})["streams"].toArray()) {
            // Whatever is not video is taken as audio, and a second stream of the same kind would
            // replace the first, so this suits files with at most one of each.
            const QJsonObject stream = value.toObject();
            (stream["codec_type"] == "video" ? streams.video : streams.audio) = stream;
        }
        return streams;
    }
};

TEST_F(DeliveredFormatTool, FormatsLeftToTheDevicesAreWhatTheFileHolds)
{
    struct Case {
        const char* name;
        QStringList options;
        int width;
        // Frames per second. The profile's intervals count 100 ns units: 666666 is 66.67 ms, or 15
        // fps, and 333333 is 30 fps.
        double frameRate;
        int sampleRate;
        int channels;
    };
    // Each expected value is that of the device's first capability. In the first case width and
    // channels are the same in both capabilities, so only 15 fps against 30 and 22050 Hz against
    // 48000 tell which one was used. In the second, taking the other capability would show as 640
    // wide, 30 fps and 2 channels.
    const Case cases[] = {
        {"only settings objects", {"--video", "One Size Camera", "--audio", "Low Rate Microphone"}, 320, 15.0, 22050, 2},
        {"default copies", {"--video", "Two Size Camera", "--audio", "Mono First Microphone", "--default-format"}, 320,
            15.0, 48000, 1},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives every case its own file, take0.mkv and then take1.mkv, so one
        // recording is never read in place of another.
        const Streams streams = Record(QString("take%1.mkv").arg(index++), c.options);
        EXPECT_EQ(streams.video["width"].toInt(), c.width);
        EXPECT_NEAR(ToolTesting::FractionValue(streams.video["r_frame_rate"].toString()), c.frameRate, 0.05)
            << streams.video["r_frame_rate"].toString().toStdString();
        // ffprobe writes the sample rate as a JSON string but width and channels as numbers.
        // Calling toInt() directly on the string value would give 0.
        EXPECT_EQ(streams.audio["sample_rate"].toString().toInt(), c.sampleRate);
        EXPECT_EQ(streams.audio["channels"].toInt(), c.channels);
    }
}

TEST_F(DeliveredFormatTool, DeepSamplesAreRecordedInTheDecodersFormat)
{
    const Streams streams = Record("deep.mkv", {"--no-video", "--audio", "Deep Microphone", "--audio-channels", "2"});
    // The profile lists this device with 32 bits per sample, and the codec name is where the file
    // states the depth: pcm_s32le is signed 32-bit little-endian PCM.
    EXPECT_EQ(streams.audio["codec_name"], "pcm_s32le");
    EXPECT_EQ(streams.audio["sample_rate"].toString().toInt(), 44100);
    EXPECT_EQ(streams.audio["channels"].toInt(), 2);
}

// A line-in listing 8 bits before 16 at the rate it is asked for, a 4-channel microphone left to
// its own format, and a microphone of 24 bits at stereo and 16 at mono; all at 1000 Hz.
const char* const kDepthProfile = R"json({
  "devices": [
    { "category": "audio", "friendlyName": "Line In", "displayName": "@device:cm:line-in",
      "input": { "frequency": 1000 },
      "pins": [ { "name": "Capture", "id": "0", "mediaTypes": ["audio"],
        "streamConfig": { "record": "audio", "capabilities": [
          { "channels": 2, "sampleRate": 44100, "bitsPerSample": 8 },
          { "channels": 2, "sampleRate": 44100, "bitsPerSample": 16 },
          { "channels": 1, "sampleRate": 44100, "bitsPerSample": 16 } ] } } ] },
    { "category": "audio", "friendlyName": "Quad Microphone", "displayName": "@device:cm:quad",
      "input": { "frequency": 1000 },
      "pins": [ { "name": "Capture", "id": "0", "mediaTypes": ["audio"],
        "streamConfig": { "record": "audio", "capabilities": [
          { "channels": 4, "sampleRate": 48000, "bitsPerSample": 16 } ] } } ] },
    { "category": "audio", "friendlyName": "Studio Microphone", "displayName": "@device:cm:studio",
      "pins": [ { "name": "Capture", "id": "0", "mediaTypes": ["audio"],
        "streamConfig": { "record": "audio", "capabilities": [
          { "channels": 2, "sampleRate": 96000, "bitsPerSample": 24 },
          { "channels": 1, "sampleRate": 48000, "bitsPerSample": 16 } ] } } ] }
  ]
})json";

class DeviceDepthTool : public ToolTesting::ToolFixture {
protected:
    void SetUp() override { SaveProfile("depth.json", kDepthProfile); }

    // Runs the tool to its end and returns the member process, not a new one: the pointer is the
    // fixture's, and another call starts the same object again. The wait fails both on a timeout
    // and when the program cannot be started.
    QProcess* Tool(const QStringList& arguments)
    {
        tool.start(KESTRIX_CAPTURE_PATH, arguments + QStringList{"--profile", profile});
        EXPECT_TRUE(tool.waitForFinished(60000));
        return &tool;
    }

    static QJsonObject AudioStream(const QString& file)
    {
        const QJsonObject document = ToolTesting::Probe(file, {"-select_streams", "a", "-show_streams", "-show_format"});
        QJsonObject stream = document["streams"].toArray().first().toObject();
        // The duration comes from the container, not from the stream, and is stored under a key of
        // its own so that a test finds everything in one object.
        stream["format_duration"] = document["format"].toObject()["duration"];
        return stream;
    }

    // The tone of the file's first channel, from its rising zero crossings (decoded by ffmpeg).
    static double ToneFrequency(const QString& file)
    {
        // The result is cycles per sample, not hertz, so the caller multiplies by the file's
        // sample rate. A 1000 Hz tone at 44100 Hz crosses about 3000 times in 132300 samples,
        // which gives 0.0227, and times 44100 that is 1000 again.
        QProcess decode;
        // The pan filter takes channel 0 alone, with no mixing, and s16le output has no header, so
        // every two bytes are one sample from the very start.
        decode.start("ffmpeg", {"-v", "error", "-i", file, "-map", "0:a", "-af", "pan=mono|c0=c0", "-f", "s16le",
                                   "-acodec", "pcm_s16le", "-"});
        EXPECT_TRUE(decode.waitForFinished(60000));
        const QByteArray pcm = decode.readAllStandardOutput();
        const auto* samples = reinterpret_cast<const std::int16_t*>(pcm.constData());
        const std::size_t count = std::size_t(pcm.size()) / 2;
        // A step from below zero to zero or above happens once per cycle of a plain tone; counting
        // falling crossings too would double the result. The loop starts at 1 because it looks
        // back one sample.
        std::size_t crossings = 0;
        for (std::size_t i = 1; i < count; ++i)
            crossings += samples[i - 1] < 0 && samples[i] >= 0;
        // With no decoded samples this gives 0 instead of dividing by zero, and the tone check
        // then fails.
        return count > 0 ? double(crossings) / double(count) : 0.0;
    }

    // Lives as long as the fixture, so the error output can still be read after Tool returns.
    // Reading it empties the buffer, so text needed more than once must be kept in a variable.
    QProcess tool;
};

TEST_F(DeviceDepthTool, TheLineInIsRecordedAtItsSettingsDepthWithTheDevicesTone)
{
    const QString output = dir.filePath("line-in.mkv");
    const QProcess* run = Tool({"record", "--output", output, "--seconds", "3", "--no-video", "--audio", "Line In",
        "--audio-channels", "2"});
    // Without a successful run there is no recording worth probing, so the test stops here and
    // shows the tool's own message.
    ASSERT_EQ(run->exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QJsonObject audio = AudioStream(output);
    EXPECT_EQ(audio["sample_rate"].toString().toInt(), 44100);
    EXPECT_EQ(audio["channels"].toInt(), 2);
    EXPECT_EQ(audio["codec_name"], "pcm_s16le");
    // u8 samples labelled s16 held half the duration, at twice the pitch.
    EXPECT_NEAR(audio["format_duration"].toString().toDouble(), 3.0, 0.3);
    EXPECT_NEAR(ToneFrequency(output) * 44100, 1000.0, 20.0);
}

// The session labels the data quad (the session's delivered-format test reads it); Matroska
// keeps only the count, so the file shows four channels carrying the tone.
TEST_F(DeviceDepthTool, AFourChannelMicrophoneIsRecordedWithItsFourChannels)
{
    const QString output = dir.filePath("quad.mkv");
    // No channel count is given, so the four channels can only come from the device. Part of the
    // friendly name is enough to select it.
    const QProcess* run = Tool({"record", "--output", output, "--seconds", "1", "--no-video", "--audio", "Quad"});
    ASSERT_EQ(run->exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QJsonObject audio = AudioStream(output);
    EXPECT_EQ(audio["channels"].toInt(), 4);
    EXPECT_EQ(audio["sample_rate"].toString().toInt(), 48000);
    EXPECT_NEAR(ToneFrequency(output) * 48000, 1000.0, 20.0);
}

TEST_F(DeviceDepthTool, A24BitMicrophoneSaysWhatItDeliversAndWhatWouldWork)
{
    const QString output = dir.filePath("studio.mkv");
    const QProcess* run = Tool({"record", "--output", output, "--seconds", "1", "--no-video", "--audio", "Studio",
        "--audio-channels", "2"});
    // The request for two channels meets the 24-bit capability, while the only 16-bit one is mono.
    // The checks from here on do not stop the test, so a wrong exit code still leaves the message
    // to be compared.
    EXPECT_EQ(run->exitCode(), 1);
    const std::string err = tool.readAllStandardError().toStdString();
    EXPECT_NE(err.find("The audio device Studio Microphone delivers 24-bit PCM (2 channels, 96000 Hz), which the "
                       "capture input cannot hand on: it takes 8, 16 or 32 bits. Formats of this device that work: "
                       "1 channel at 48000 Hz, 16 bits"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("capture did not start"), std::string::npos) << err;
    // A refused recording must not leave an output file behind.
    EXPECT_FALSE(QFile::exists(output));
}

// The file says what the plug-in's converter produced: limited-range 4:2:0, and the matrix where
// the source names one (a JPEG's BT.601); a raw camera's matrix is its own and is left open.
TEST_F(DeliveredFormatTool, TheVideoCarriesTheRangeAndMatrixTheConverterProduced)
{
    struct Case {
        const char* camera;
        // The name ffprobe uses for the matrix, where bt470bg stands for a form of BT.601; null
        // means that the file must not name one.
        const char* matrix;
    };
    for (const Case& c : {Case{"Jpeg Camera", "bt470bg"}, Case{"Nv12 Camera", nullptr}, Case{"One Size Camera", nullptr}}) {
        SCOPED_TRACE(c.camera);
        const Streams streams = Record(QString(c.camera).replace(' ', '_') + ".mkv", {"--video", c.camera, "--no-audio"});
        EXPECT_EQ(streams.video["pix_fmt"].toString().toStdString(), "yuv420p");
        EXPECT_EQ(streams.video["color_range"].toString().toStdString(), "tv");
        if (c.matrix != nullptr) {
            EXPECT_EQ(streams.video["color_space"].toString().toStdString(), c.matrix);
        } else {
            // The object must be const here: on a non-const QJsonObject, the index operator
            // inserts a null value for a missing key, and isUndefined() would then be false.
            // Either an absent field or "unknown" counts as left open.
            EXPECT_TRUE(streams.video["color_space"].isUndefined() || streams.video["color_space"] == "unknown")
                << streams.video["color_space"].toString().toStdString();
        }
    }
}

} // namespace
