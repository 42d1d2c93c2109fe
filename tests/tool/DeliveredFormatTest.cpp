#include "ToolProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
          { "channels": 2, "sampleRate": 44100, "bitsPerSample": 24 },
          { "channels": 1, "sampleRate": 44100, "bitsPerSample": 24 } ] } } ] }
  ]
})json";

struct Streams {
    QJsonObject video;
    QJsonObject audio;
};

class DeliveredFormatTool : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        profile = dir.filePath("delivered.json");
        QFile file(profile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kProfile);
    }

    // Records two seconds with kestrix-capture, as a user would, and reads the file back with
    // ffprobe.
    Streams Record(const QString& name, const QStringList& options)
    {
        const QString output = dir.filePath(name);
        const ToolTesting::ToolRun run =
            ToolTesting::RunTool(QStringList{"record", "--output", output, "--seconds", "2", "--profile", profile} + options);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        Streams streams;
        for (const auto& value : ToolTesting::Probe(output, {"-show_streams"})["streams"].toArray()) {
            const QJsonObject stream = value.toObject();
            (stream["codec_type"] == "video" ? streams.video : streams.audio) = stream;
        }
        return streams;
    }

    QTemporaryDir dir;
    QString profile;
};

TEST_F(DeliveredFormatTool, FormatsLeftToTheDevicesAreWhatTheFileHolds)
{
    struct Case {
        const char* name;
        QStringList options;
        int width;
        double frameRate;
        int sampleRate;
        int channels;
    };
    const Case cases[] = {
        {"only settings objects", {"--video", "One Size Camera", "--audio", "Low Rate Microphone"}, 320, 15.0, 22050, 2},
        {"default copies", {"--video", "Two Size Camera", "--audio", "Mono First Microphone", "--default-format"}, 320,
            15.0, 48000, 1},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Streams streams = Record(QString("take%1.mkv").arg(index++), c.options);
        EXPECT_EQ(streams.video["width"].toInt(), c.width);
        EXPECT_NEAR(ToolTesting::FractionValue(streams.video["r_frame_rate"].toString()), c.frameRate, 0.05)
            << streams.video["r_frame_rate"].toString().toStdString();
        EXPECT_EQ(streams.audio["sample_rate"].toString().toInt(), c.sampleRate);
        EXPECT_EQ(streams.audio["channels"].toInt(), c.channels);
    }
}

TEST_F(DeliveredFormatTool, DeepSamplesAreRecordedInTheDecodersFormat)
{
    const Streams streams = Record("deep.mkv", {"--no-video", "--audio", "Deep Microphone", "--audio-channels", "2"});
    EXPECT_EQ(streams.audio["codec_name"], "pcm_s32le");
    EXPECT_EQ(streams.audio["sample_rate"].toString().toInt(), 44100);
    EXPECT_EQ(streams.audio["channels"].toInt(), 2);
}

} // namespace
