/*
 * Runs the command-line tool as a separate process and checks its exit code, its text or JSON
 * output and the media files it writes. Expected values come from a small bench profile in a
 * temporary directory, from the plug-in loaded into the test process itself, and from the tool's
 * own summary compared with a probe of the finished file. The fixture writes the profile before a
 * test body starts, so the tool can load it by path; a run without that path uses the default
 * devices.
 */
#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureDevice.h"
#include "CaptureInterfaces/ICaptureSettings.h"
#include "CaptureInterfaces/IDeviceMonitor.h"
#include "Core/CoInitializer.h"
#include "Emulation/Machine.h"
#include "Format/ImplNames.h"
#include "Host/BackendRegistry.h"
#include "Host/DeviceListener.h"

#include "ToolProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace Quenda::Kestrix;
using namespace ToolTesting;

namespace {

// -count_frames makes the probe decode the streams and fill in nb_read_frames, which the recording
// test compares with the summary's frames_written.
QJsonObject Probe(const QString& file)
{
    return ToolTesting::Probe(file, {"-count_frames", "-show_streams"});
}

// The tests rely on these values and their order: the camera is device 0 and the microphone device
// 1, 320x240 comes before 160x120, the tvTuner entry of 3 becomes "with 3 pages", and the event at
// 1.0 is the unplug that the watch test waits for.
const char* const TEST_PROFILE = R"json({
  "devices": [
    { "category": "video", "friendlyName": "Bench Camera", "displayName": "@device:pnp:bench-cam",
      "pins": [ { "name": "Capture", "id": "0", "category": "capture", "mediaTypes": ["video"],
        "streamConfig": { "capabilities": [
          { "subtype": "YUY2", "width": 320, "height": 240, "minFrameInterval": 333333, "maxFrameInterval": 666666 },
          { "subtype": "YUY2", "width": 160, "height": 120, "minFrameInterval": 333333, "maxFrameInterval": 333333 } ] } } ],
      "propertyPages": { "filter": 2, "crossbar": 1, "tvTuner": 3 } },
    { "category": "audio", "friendlyName": "Bench Microphone", "displayName": "@device:cm:bench-mic",
      "pins": [ { "name": "Capture", "id": "0", "category": "capture", "mediaTypes": ["audio"],
        "streamConfig": { "capabilities": [ { "channels": 1, "sampleRate": 44100, "bitsPerSample": 16 } ] } } ] }
  ],
  "events": [ { "at": 1.0, "remove": "@device:cm:bench-mic" } ]
})json";

class Tool : public testing::Test {
protected:
    // The local QFile is flushed and closed when SetUp returns, so the profile is complete on disk
    // before a test starts the tool.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        profile = dir.filePath("bench.json");
        QFile file(profile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TEST_PROFILE);
    }

    QTemporaryDir dir;
    QString profile;
};

// What the plug-in itself reports over a profile, loaded in this process as the tool loads it.
QJsonArray PluginDevices(const std::string& profilePath)
{
    // The machine is one instance for the whole process, so each call loads its profile before the
    // plug-in is asked for devices. An empty path selects the default profile.
    auto& machine = Emulation::Machine::Instance();
    if (profilePath.empty())
        machine.LoadDefaultProfile();
    else
        machine.LoadProfile(profilePath);
    // Without this the bench profile's removal at 1 s could take the microphone away while the
    // devices are being listed, and the result would depend on timing.
    machine.CancelScheduledEvents();
    // Declared ahead of the registry and the monitor, so COM is still initialised when they are
    // destroyed.
    Quenda::Core::CoInitializer com;
    void* library = dlopen(KESTRIX_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr);
    auto registrator = reinterpret_cast<RegistratorFunction>(dlsym(library, "Registrator"));
    BackendRegistry registry;
    registrator(&registry);
    QJsonArray devices;
    {
        // The inner scope destroys the monitor and its devices before machine.Reset() runs below.
        const auto monitor = registry.GetDeviceMonitorFactory(Quenda::Proc::ImplNames::DIRECTSHOW)(DeviceListener::Create());
        // Every bit of the type mask is set, so no device is left out for its type.
        for (const auto& device : monitor->GetDevices(0xFFFFFFFFu)) {
            // Settings are kept as a count, which the caller compares with the length of the
            // tool's settings array.
            devices.append(QJsonObject{{"name", QString::fromStdString(device->GetName())},
                {"id", QString::fromStdString(device->GetId())},
                {"settings", static_cast<int>(device->GetSettings(CaptureType::CAPTURE_TYPE_AUDIO | CaptureType::CAPTURE_TYPE_VIDEO).size())}});
        }
    }
    machine.Reset();
    return devices;
}

TEST_F(Tool, DevicesJsonMatchesWhatThePluginReports)
{
    // The empty string stands for a run without --profile; the second pass uses the bench profile
    // on both sides.
    for (const std::string& path : {std::string(), profile.toStdString()}) {
        SCOPED_TRACE(path.empty() ? "default profile" : path);
        QStringList arguments{"devices", "--json"};
        if (!path.empty())
            arguments << "--profile" << QString::fromStdString(path);
        const ToolRun run = RunTool(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonArray listed = ParseJson(run.out)["devices"].toArray();
        const QJsonArray expected = PluginDevices(path);
        // The sizes must agree before the loop indexes both arrays with the same i. The check
        // after it keeps two empty lists from passing as a match.
        ASSERT_EQ(listed.size(), expected.size());
        ASSERT_GT(listed.size(), 0);
        for (int i = 0; i < listed.size(); ++i) {
            const QJsonObject device = listed[i].toObject();
            // Entries are compared position by position, so the tool must also keep the plug-in's
            // device order.
            EXPECT_EQ(device["name"], expected[i].toObject()["name"]);
            EXPECT_EQ(device["id"], expected[i].toObject()["id"]);
            EXPECT_EQ(device["settings"].toArray().size(), expected[i].toObject()["settings"].toInt());
        }
    }
}

TEST_F(Tool, DevicesJsonDescribesFormatsAndSystemSettings)
{
    const ToolRun run = RunTool({"devices", "--json", "--profile", profile});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonArray devices = ParseJson(run.out)["devices"].toArray();
    ASSERT_EQ(devices.size(), 2);
    const QJsonObject camera = devices[0].toObject();
    EXPECT_EQ(camera["type"].toArray(), QJsonArray({"video"}));
    // The first setting is expected to be the 320x240 capability.
    const QJsonObject largest = camera["settings"].toArray()[0].toObject();
    EXPECT_EQ(largest["kind"], "video");
    EXPECT_EQ(largest["width"], 320);
    EXPECT_EQ(largest["height"], 240);
    // Intervals of 333333 and 666666 (100 ns) are a hair above 30 and 15 fps; the common rates
    // between them are offered too.
    const QJsonArray rates = largest["frame_rates"].toArray();
    // 10000000 / 333333 is about 30.00003 fps, the camera's exact upper rate. The lower one,
    // 10000000 / 666666, is expected in reduced form as 5000000/333333.
    EXPECT_TRUE(rates.contains("10000000/333333"));
    EXPECT_TRUE(rates.contains("5000000/333333"));
    // 30/1 still lies inside the range, because 30 is just below 30.00003.
    EXPECT_TRUE(rates.contains("30/1"));
    EXPECT_TRUE(rates.contains("25/1"));
    QStringList kinds;
    for (const auto& value : camera["system_settings"].toArray())
        kinds << value.toObject()["kind"].toString();
    // The list is compared whole, so a missing, extra or reordered kind fails. Each kind
    // corresponds to one propertyPages entry of the camera.
    EXPECT_EQ(kinds, QStringList({"filter", "crossbar", "tv-tuner"}));

    const QJsonObject microphone = devices[1].toObject()["settings"].toArray()[0].toObject();
    EXPECT_EQ(microphone["kind"], "audio");
    EXPECT_EQ(microphone["channels"], 1);
    EXPECT_EQ(microphone["layout"], "mono");
    EXPECT_EQ(microphone["sample_rate"], 44100);
}

TEST_F(Tool, RecordWritesLosslessVideoAndPcmThatAgreeWithTheSummary)
{
    const QString output = dir.filePath("take.mkv");
    // A modest size keeps the lossless encoder well ahead of the camera on a loaded machine (or
    // under a sanitizer), so the count below measures the capture, not the encoder.
    const ToolRun run = RunTool({"record", "--output", output, "--seconds", "3", "--video-format", "640x480", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject summary = ParseJson(run.out);
    const QJsonObject probe = Probe(output);

    const QJsonArray streams = probe["streams"].toArray();
    ASSERT_EQ(streams.size(), 2);
    QJsonObject video;
    QJsonObject audio;
    // The conditional yields a reference to one of the two objects, so the stream order in the
    // file does not matter. Whatever is not video lands in audio.
    for (const auto& stream : streams)
        (stream.toObject()["codec_type"] == "video" ? video : audio) = stream.toObject();
    EXPECT_EQ(video["codec_name"], "ffv1");
    EXPECT_TRUE(audio["codec_name"].toString().startsWith("pcm_"));

    // What the file holds is what the summary says, and -t 3 is three seconds of the common
    // timeline: 90 frames at 30 fps (fewer only when the camera's frames came late or were
    // dropped, which the summary then says) and exactly 3 s of samples, whatever held the
    // worker on the way.
    const QJsonObject recorded = summary["video"].toObject();
    const double seconds = summary["seconds"].toDouble();
    EXPECT_GE(seconds, 3.0);
    // The probe gives nb_read_frames as a JSON string, hence the detour through toString();
    // toInt() on the value itself would give 0.
    const int frames = video["nb_read_frames"].toString().toInt();
    EXPECT_EQ(frames, recorded["frames_written"].toInt());
    const QStringList rate = recorded["frame_rate"].toString().split('/');
    // The rate is a fraction such as "10000000/333333": 3.0 * 30.00003 is 90.00009, which rounds
    // to 90.
    const int expectedFrames = static_cast<int>(std::lround(3.0 * rate[0].toDouble() / rate[1].toDouble()));
    const int late = recorded["late"].toInt();
    const int dropped = recorded["dropped"].toInt();
    if (late == 0 && dropped == 0) {
        EXPECT_EQ(frames, expectedFrames);
        EXPECT_NEAR(recorded["duration_s"].toDouble(), 3.0, 0.001);
    } else {
        EXPECT_LE(frames, expectedFrames);
        // Each missing frame has to be accounted for: 87 frames with 2 late and 1 dropped reach
        // 90, while 87 with 2 late would fail.
        EXPECT_GE(frames + late + dropped, expectedFrames) << "frames missing from the file that the summary does not name";
        EXPECT_LE(recorded["duration_s"].toDouble(), 3.001);
    }
    EXPECT_EQ(summary["late"], recorded["late"]);
    EXPECT_EQ(video["width"], recorded["width"]);
    EXPECT_EQ(video["height"], recorded["height"]);

    // Matroska keeps a stream's duration as its DURATION tag, "HH:MM:SS.nnnnnnnnn".
    const QStringList duration = audio["tags"].toObject()["DURATION"].toString().split(':');
    ASSERT_EQ(duration.size(), 3);
    // "00:00:03.000000000" gives 0 * 3600 + 0 * 60 + 3.0 = 3.0 seconds.
    const double audioSeconds = duration[0].toDouble() * 3600 + duration[1].toDouble() * 60 + duration[2].toDouble();
    const QJsonObject audioSummary = summary["audio"].toObject();
    const int sampleRate = audioSummary["sample_rate"].toInt();
    EXPECT_EQ(audio["sample_rate"].toString().toInt(), sampleRate);
    // Audio is held to the exact count even when video frames came late: at 48000 Hz that is
    // 144000 samples.
    EXPECT_EQ(audioSummary["samples_written"].toInt(), 3 * sampleRate);
    EXPECT_DOUBLE_EQ(audioSummary["duration_s"].toDouble(), 3.0);
    EXPECT_NEAR(audioSeconds, 3.0, 0.001);
}

// 160x120 is the second capability in the profile, so a tool that ignored --video-format and took
// the first would write 320x240 and fail here.
TEST_F(Tool, SnapshotWritesAPngOfTheChosenSize)
{
    const QString output = dir.filePath("still.png");
    const ToolRun run = RunTool({"snapshot", "--output", output, "--profile", profile, "--video-format", "160x120"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject stream = Probe(output)["streams"].toArray()[0].toObject();
    EXPECT_EQ(stream["codec_name"], "png");
    EXPECT_EQ(stream["width"], 160);
    EXPECT_EQ(stream["height"], 120);
}

TEST_F(Tool, WatchShowsAScheduledUnplugAsLost)
{
    // The unplug comes at 1 s: the rest is room for a loaded machine.
    const ToolRun run = RunTool({"watch", "--seconds", "5", "--profile", profile});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString out = QString::fromUtf8(run.out);
    // The pattern accepts one or more spaces between the columns, so a change of padding does not
    // break the test.
    EXPECT_TRUE(out.contains(QRegularExpression("lost +audio +\"Bench Microphone\""))) << out.toStdString();
}

// The camera is named by index in the first run and by its full name in the second. The caption
// joins the device name and the kind.
TEST_F(Tool, SettingsShowPrintsCaptionAndPages)
{
    const ToolRun list = RunTool({"settings", "0", "--profile", profile});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_TRUE(list.out.contains("tv-tuner\tBench Camera tv-tuner"));

    const ToolRun show = RunTool({"settings", "Bench Camera", "--show", "tv-tuner", "--profile", profile});
    ASSERT_EQ(show.exitCode, 0) << show.err.toStdString();
    EXPECT_TRUE(show.out.startsWith("property sheet \"Bench Camera tv-tuner\" with 3 pages")) << show.out.toStdString();
}

TEST_F(Tool, ErrorsGiveTheirExitCodeAndNameWhatIsWrong)
{
    // Valid JSON with a category the profile loader is expected to refuse. It is closed before the
    // tool runs so that the text has reached the disk.
    QFile bad(dir.filePath("bad.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(R"({"devices": [{"category": "webcam"}]})");
    bad.close();

    struct Case {
        QStringList arguments;
        int exitCode;
        const char* message;
    };
    const QString mkv = dir.filePath("x.mkv");
    // Exit code 2 goes with a command line that is wrong in itself, 1 with a well-formed request
    // that fails on a device, format, file or plug-in. For example 320x240@60 parses, but the
    // bench camera ends at about 30 fps, so it gives 1.
    const Case cases[] = {
        {{}, 2, "a command is needed"},
        {{"film"}, 2, "unknown command 'film'"},
        {{"devices", "--seconds", "3"}, 2, "--seconds does not apply to 'devices'"},
        {{"record"}, 2, "'record' needs --output FILE"},
        {{"record", "--output", mkv, "--video-format", "wide"}, 2, "--video-format takes SIZE or SIZE@RATE"},
        {{"record", "--output", mkv, "--video", "Nope"}, 1, "no video device \"Nope\""},
        {{"record", "--output", mkv, "--profile", profile, "--video-format", "1920x1080"}, 1,
            "does not offer 1920x1080 (offered: 320x240"},
        {{"record", "--output", mkv, "--profile", profile, "--video-format", "320x240@60"}, 1,
            "does not offer 320x240 at 60 (60/1) fps"},
        {{"record", "--output", "/nonexistent/dir/x.mkv", "--seconds", "1"}, 1, "/nonexistent/dir/x.mkv: "},
        {{"devices", "--profile", bad.fileName()}, 1, "bad.json"},
        {{"devices", "--profile", dir.filePath("missing.json")}, 1, "missing.json"},
        {{"devices", "--plugin", dir.filePath("none.so")}, 1, "cannot load the plug-in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // A fragment of stderr is matched, so text around the message may change freely.
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
    // Checked once after the loop, since the record cases that name this path share it and none
    // may leave it behind.
    EXPECT_FALSE(QFile::exists(mkv)) << "a failed record leaves no file";
}

} // namespace
