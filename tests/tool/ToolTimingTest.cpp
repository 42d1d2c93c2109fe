// Time in a recording as the devices captured it: one timeline for video and audio, strictly
// increasing timestamps, and -t as an exact span, run as a user runs the tool.

#include "ToolProcess.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <thread>

using namespace ToolTesting;

namespace {


struct Packets {
    QList<qint64> video;
    QList<qint64> audio;
    std::int64_t audioSamples = 0;
};

QByteArray RunProgram(const QString& program, const QStringList& arguments, QByteArray* err = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    if (err != nullptr)
        *err = process.readAllStandardError();
    return process.readAllStandardOutput();
}

// The packets' timestamps as stored (the container's own units) and the audio samples decoded.
Packets ReadPackets(const QString& file)
{
    Packets packets;
    const QJsonObject json = Probe(file, {"-show_entries", "packet=codec_type,pts"});
    for (const auto& value : json["packets"].toArray()) {
        const QJsonObject packet = value.toObject();
        (packet["codec_type"] == "video" ? packets.video : packets.audio).append(packet["pts"].toVariant().toLongLong());
    }
    const QJsonObject frames = Probe(file, {"-select_streams", "a", "-show_entries", "frame=nb_samples"});
    for (const auto& value : frames["frames"].toArray())
        packets.audioSamples += value.toObject()["nb_samples"].toInt();
    return packets;
}

// A machine so loaded that a device delivers nothing for a second ends the run as "stalled"
// (exit 1, the file keeps what arrived): an outcome the tool allows, whose file is checked as
// far as it goes.
bool Stalled(int exitCode, const QJsonObject& summary)
{
    return exitCode == 1 && summary["ended"] == "stalled";
}

class ToolTiming : public ToolFixture {
protected:
    void SetUp() override { SaveProfile("timing.json", CameraAndMicrophone("Timing")); }
};

TEST_F(ToolTiming, SecondsIsAnExactSpanOfBothStreamsWithStrictlyIncreasingTimestamps)
{
    struct Span {
        const char* seconds;
        const char* file;
        int frames;
        int samples;
    };
    for (const Span& span : {Span{"3", "three.mkv", 90, 144000}, Span{"2.5", "half.nut", 75, 120000},
             Span{"1", "one.mkv", 30, 48000}}) {
        SCOPED_TRACE(span.file);
        const QString output = dir.filePath(span.file);
        const ToolRun run = RunTool({"record", "-o", output, "-t", span.seconds, "--profile", profile, "--json"});
        const QJsonObject summary = ParseJson(run.out);
        const bool stalled = Stalled(run.exitCode, summary);
        if (!stalled) {
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        }
        const Packets packets = ReadPackets(output);
        // A camera that fell behind delivers fewer frames, and the summary says so.
        if (summary["late"].toInt() == 0 && summary["dropped"].toInt() == 0 && !stalled) {
            EXPECT_EQ(packets.video.size(), span.frames);
        } else {
            EXPECT_LE(packets.video.size(), span.frames);
        }
        EXPECT_EQ(packets.video.size(), summary["video"].toObject()["frames_written"].toInt());
        EXPECT_EQ(packets.audioSamples, summary["audio"].toObject()["samples_written"].toInt());
        if (!stalled) {
            EXPECT_EQ(packets.audioSamples, span.samples);
        } else {
            EXPECT_LE(packets.audioSamples, span.samples);
        }
        for (const QList<qint64>* stamps : {&packets.video, &packets.audio}) {
            ASSERT_FALSE(stamps->isEmpty());
            EXPECT_EQ(stamps->front(), 0) << "both streams start at the common start";
            for (int i = 1; i < stamps->size(); ++i)
                EXPECT_GT(stamps->at(i), stamps->at(i - 1)) << "packet " << i;
        }
        QByteArray err;
        RunProgram("ffmpeg", {"-v", "warning", "-nostdin", "-i", output, "-f", "null", "-"}, &err);
        EXPECT_FALSE(err.contains("monoton")) << err.toStdString();
    }
}

// A worker held up (a loaded machine, a slow disk) stamps what waited late and all at once;
// nothing was lost, so nothing may be filled in and nothing shifted.
TEST_F(ToolTiming, AHeldProcessLosesNoSampleAndInsertsNoSilence)
{
    const QString output = dir.filePath("held.mkv");
    QProcess process;
    process.start(KESTRIX_CAPTURE_PATH, {"record", "-o", output, "-t", "3", "--profile", profile, "--json"});
    ASSERT_TRUE(process.waitForStarted(10000));
    // Any instant of the run will do, during start-up too.
    for (int hold = 0; hold < 3; ++hold) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        Signal(process, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Signal(process, SIGCONT);
    }
    ASSERT_TRUE(process.waitForFinished(60000));
    const QJsonObject summary = ParseJson(process.readAllStandardOutput());
    const bool stalled = Stalled(process.exitCode(), summary);
    if (!stalled) {
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
    const QJsonObject audio = summary["audio"].toObject();
    EXPECT_EQ(audio["resyncs"].toInt(), 0);
    EXPECT_EQ(ReadPackets(output).audioSamples, audio["samples_written"].toInt());
    if (!stalled) {
        EXPECT_EQ(audio["samples_written"].toInt(), 144000);
    }
}

// Both devices mark the same capture instants (a white frame, a click) every second: in the
// file each white frame lies within one frame interval of its click, however the run went.
TEST_F(ToolTiming, MarkersCapturedTogetherLandTogether)
{
    const QString marked = dir.filePath("marked.json");
    WriteFile(marked, CameraAndMicrophone("Timing")
                          .replace("333333", "400000")
                          .replace("\"pins\"", "\"input\": { \"markerEvery\": 1 }, \"pins\""));
    const QString output = dir.filePath("marked.mkv");
    const ToolRun run = RunTool({"record", "-o", output, "-t", "4", "--profile", marked, "--json"});
    const bool stalled = Stalled(run.exitCode, ParseJson(run.out));
    if (!stalled) {
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    constexpr double INTERVAL = 0.04; // 25 fps

    // The white frames: mean luma far above any of the test pattern's.
    QList<double> white;
    const QByteArray frames = RunProgram("ffprobe", {"-v", "error", "-f", "lavfi", "movie=" + output + ",signalstats",
        "-show_entries", "frame=pts_time:frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"});
    for (const QByteArray& line : frames.split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() == 2 && fields[1].toDouble() > 200)
            white << fields[0].toDouble();
    }
    // The clicks: the tone stays at an eighth of full scale, a click goes to nine tenths.
    QList<double> clicks;
    const QByteArray pcm = RunProgram("ffmpeg", {"-v", "error", "-nostdin", "-i", output, "-map", "0:a", "-f", "s16le",
        "-ac", "1", "-"});
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const int count = pcm.size() / 2;
    for (int i = 0, last = -48000; i < count; ++i) {
        if (std::abs(samples[i]) > 16000 && i - last > 24000) {
            clicks << i / 48000.0;
            last = i;
        }
    }
    // Four seconds hold three or four marks, whichever instant the run began at.
    ASSERT_GE(white.size(), stalled ? 1 : 3) << frames.toStdString();
    if (!stalled) {
        EXPECT_EQ(white.size(), clicks.size());
    }
    for (const double at : white) {
        double nearest = 1e9;
        for (const double click : clicks)
            nearest = std::abs(click - at) < std::abs(nearest) ? click - at : nearest;
        EXPECT_LE(std::abs(nearest), INTERVAL) << "white frame at " << at << " s, nearest click " << nearest << " s off";
    }
}

} // namespace
