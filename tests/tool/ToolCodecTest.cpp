// --codec: which encoder writes the video, in which containers, and libx264's settings reaching
// the encoder; refused by name where the container cannot hold what would be written.

#include "ToolProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

using namespace ToolTesting;

namespace {


// The parts of ffprobe's answer the tests here compare. ProbeVideo fills in all three, so the -1
// stays only in a Stream made without it.
struct Stream {
    QString codec;
    QString pixelFormat;
    int frames = -1;
};

// The video stream as ffprobe decodes it: every frame counted, so a file that does not decode
// shows.
Stream ProbeVideo(const QString& file)
{
    const QJsonObject stream =
        Probe(file, {"-count_frames", "-select_streams", "v", "-show_entries", "stream=codec_name,pix_fmt,nb_read_frames"})["streams"]
            .toArray()
            .first()
            .toObject();
    // ffprobe writes nb_read_frames as a JSON string, so it goes through toString() before
    // toInt(). A file without a video stream gives empty texts and 0 frames, which fails the
    // caller's checks instead of crashing.
    return {stream["codec_name"].toString(), stream["pix_fmt"].toString(), stream["nb_read_frames"].toString().toInt()};
}

class ToolCodec : public ToolFixture {
protected:
    // Each test records from this one machine, whose path the runs pass as --profile.
    void SetUp() override { SaveProfile("machine.json", CameraAndMicrophone("Codec")); }
};

// Records one second for each pairing and probes the file. The first row gives no --codec and so
// pins ffv1 as the default; the MP4 row needs --no-audio because MP4 refuses the PCM audio, as the
// refusal test below shows.
TEST_F(ToolCodec, EachCodecWritesItsStreamInEachContainerThatHoldsIt)
{
    struct Case {
        const char* file;
        QStringList options;
        const char* codec;
    };
    const Case cases[] = {
        {"default.mkv", {}, "ffv1"},
        {"ffv1.nut", {"--codec", "ffv1"}, "ffv1"},
        {"ffvhuff.mkv", {"--codec", "ffvhuff"}, "ffvhuff"},
        {"ffvhuff.nut", {"--codec", "ffvhuff"}, "ffvhuff"},
        {"utvideo.mkv", {"--codec", "utvideo"}, "utvideo"},
        {"utvideo.nut", {"--codec", "utvideo"}, "utvideo"},
        {"h264.mkv", {"--codec", "h264"}, "h264"},
        {"h264.mp4", {"--codec", "h264", "--no-audio"}, "h264"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = dir.filePath(c.file);
        const ToolRun run = RunTool(QStringList{"record", "-o", file, "-t", "1", "-q", "--profile", profile} + c.options);
        // An ASSERT leaves the whole test, so the rows after a failed run are not tried.
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const Stream video = ProbeVideo(file);
        EXPECT_EQ(video.codec, c.codec);
        // The session delivers yuv420p; every codec takes it as it is.
        EXPECT_EQ(video.pixelFormat, "yuv420p");
        // Decoded, not counted against the rate: a loaded machine delivers fewer.
        EXPECT_GE(video.frames, 5);
    }
}

TEST_F(ToolCodec, CrfAndPresetReachLibx264)
{
    struct Case {
        const char* crf;
        const char* preset;
        const char* settings;
    };
    // libx264 writes its settings into the stream; ultrafast leaves out subpixel refinement.
    const Case cases[] = {{"10", "ultrafast", "subme=0"}, {"51", "veryfast", "subme=2"}};
    // Kept outside the loop for the comparison at the end. Its length and the loop's bound both
    // follow the two rows of cases.
    qint64 sizes[2] = {};
    for (int i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.preset);
        const QString file = dir.filePath(QString("x264-%1.mkv").arg(c.crf));
        // Without audio the two sizes compare video alone; PCM would add about the same bytes to
        // both and blur the ratio.
        const ToolRun run = RunTool({"record", "-o", file, "-t", "1", "-q", "--no-audio", "--codec", "h264", "--crf",
            c.crf, "--preset", c.preset, "--profile", profile});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        sizes[i] = bytes.size();
        // libx264 writes the value with one decimal, so --crf 10 is looked for as "crf=10.0".
        EXPECT_TRUE(bytes.contains(QByteArray("crf=") + c.crf + ".0")) << "no crf " << c.crf << " in the stream";
        EXPECT_TRUE(bytes.contains(c.settings)) << "no " << c.settings << " in the stream";
    }
    // A lower crf means higher quality and more bytes. If the second file takes 50 kB, the first
    // must exceed 200 kB.
    EXPECT_GT(sizes[0], 4 * sizes[1]) << "crf 10 should cost far more bytes than crf 51";
}

// The exit code tells two kinds of refusal apart: 1 where the container cannot hold the streams, 2
// where the options are wrong in themselves. The first h264 row leaves the audio in, so there it
// is the sound MP4 refuses, not the video.
TEST_F(ToolCodec, WhatAContainerCannotHoldIsRefusedByNameBeforeRecording)
{
    struct Case {
        const char* file;
        QStringList options;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"ffv1.mp4", {"--no-audio"}, 1, "MP4 cannot hold ffv1 video"},
        {"utvideo.mp4", {"--codec", "utvideo", "--no-audio"}, 1, "MP4 cannot hold utvideo video"},
        {"h264-pcm.mp4", {"--codec", "h264"}, 1, "MP4 cannot hold the PCM audio"},
        {"audio.mp4", {"--no-video"}, 1, "MP4 cannot hold the PCM audio"},
        {"vp9.mkv", {"--codec", "vp9"}, 2, "--codec takes ffv1, ffvhuff, utvideo or h264, not 'vp9'"},
        {"crf.mkv", {"--crf", "20"}, 2, "--crf and --preset apply to --codec h264 only"},
        {"crf-range.mkv", {"--codec", "h264", "--crf", "52"}, 2, "--crf takes a whole number from 0 to 51"},
        {"preset.mkv", {"--codec", "h264", "--preset", "quick"}, 2, "--preset takes ultrafast"},
        {"no-video.mkv", {"--no-video", "--codec", "h264"}, 2, "--no-video contradicts --codec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = dir.filePath(c.file);
        const ToolRun run = RunTool(QStringList{"record", "-o", file, "-t", "1", "--profile", profile} + c.options);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        // Each row has a file name of its own, so a file found here could only come from this run.
        EXPECT_FALSE(QFile::exists(file));
    }
}

} // namespace
