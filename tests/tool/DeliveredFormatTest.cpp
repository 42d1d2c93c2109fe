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
          { "channels": 1, "sampleRate": 44100, "bitsPerSample": 24 } ] } } ] },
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

double RateOf(const QString& fraction)
{
    const QStringList parts = fraction.split('/');
    if (parts.size() != 2 || parts[1].toDouble() == 0)
        return 0;
    return parts[0].toDouble() / parts[1].toDouble();
}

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
        QProcess tool;
        tool.start(KESTRIX_CAPTURE_PATH,
            QStringList{"record", "--output", output, "--seconds", "2", "--profile", profile} + options);
        EXPECT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-show_streams", "-of", "json", output});
        EXPECT_TRUE(probe.waitForFinished(60000));
        EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        Streams streams;
        for (const auto& value : QJsonDocument::fromJson(probe.readAllStandardOutput())["streams"].toArray()) {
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
        EXPECT_NEAR(RateOf(streams.video["r_frame_rate"].toString()), c.frameRate, 0.05)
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

// The file says what the plug-in's converter produced: limited-range 4:2:0, and the matrix where
// the source names one (a JPEG's BT.601); a raw camera's matrix is its own and is left open.
TEST_F(DeliveredFormatTool, TheVideoCarriesTheRangeAndMatrixTheConverterProduced)
{
    struct Case {
        const char* camera;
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
            EXPECT_TRUE(streams.video["color_space"].isUndefined() || streams.video["color_space"] == "unknown")
                << streams.video["color_space"].toString().toStdString();
        }
    }
}

} // namespace
