// What a recording does with the file it writes and with a device that goes away, run as a
// user runs the tool.

#include "ToolProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ToolTesting;

namespace {

// A camera small enough for a loaded machine to encode at its rate, and a microphone. The
// placeholder is replaced by each test's "input" or events.
const char* const CAMERA = R"json({ "category": "video", "friendlyName": "Rec Camera", "displayName": "@device:pnp:rec-cam",
    "pins": [ { "name": "Capture", "id": "0", "category": "capture", "mediaTypes": ["video"],
      "streamConfig": { "capabilities": [
        { "subtype": "YUY2", "width": 320, "height": 240, "minFrameInterval": 333333, "maxFrameInterval": 333333 } ] } } ]
    CAMERA_EXTRA })json";
// BITS stands unquoted where JSON wants a number, so this text does not parse until it is
// replaced. MIC_EXTRA, like CAMERA_EXTRA, follows the pins array, so what replaces it is either
// empty or starts with a comma.
const char* const MICROPHONE = R"json({ "category": "audio", "friendlyName": "Rec Microphone", "displayName": "@device:cm:rec-mic",
    "pins": [ { "name": "Capture", "id": "0", "category": "capture", "mediaTypes": ["audio"],
      "streamConfig": { "capabilities": [ { "channels": 1, "sampleRate": 48000, "bitsPerSample": BITS } ] } } ]
    MIC_EXTRA })json";

// Builds the JSON text of a machine by pasting the extras in as they are. Profile({}) gives the
// camera and a 16-bit microphone; events is a whole JSON array, not a list of members. Nothing
// here checks the result, so a missing comma in an extra shows up first when the tool reads the
// profile.
QByteArray Profile(const QByteArray& cameraExtra, const QByteArray& micExtra = {}, const QByteArray& events = {},
    int bits = 16, bool withCamera = true)
{
    QByteArray camera = QByteArray(CAMERA).replace("CAMERA_EXTRA", cameraExtra);
    // The order matters if micExtra ever holds the text BITS, because it is pasted in before BITS
    // is replaced. The match is case-sensitive, so the key bitsPerSample stays as it is.
    QByteArray mic = QByteArray(MICROPHONE).replace("MIC_EXTRA", micExtra).replace("BITS", QByteArray::number(bits));
    QByteArray text = "{ \"devices\": [ ";
    // The comma travels with the camera, so the array stays valid JSON when the microphone is the
    // lone device.
    if (withCamera)
        text += camera + ", ";
    text += mic + " ]";
    if (!events.isEmpty())
        text += ", \"events\": " + events;
    return text + " }";
}

// ffprobe's view of a file: streams with frame counts, the format, and each audio packet.
struct ProbeResult {
    // Probe fills this struct by position, so the order of the fields has to match its return
    // statement.
    int exitCode = -1;
    QJsonObject json;
    QByteArray err;
    // ffprobe prints nb_read_frames as a JSON string, hence the step through toString() before
    // toInt(). The first stream of the type counts; a later one of the same type is not looked at.
    int Frames(const char* type) const
    {
        for (const auto& stream : json["streams"].toArray()) {
            if (stream.toObject()["codec_type"] == type)
                return stream.toObject()["nb_read_frames"].toString().toInt();
        }
        // No stream of the type gives -1 rather than 0, so a comparison with a written count fails
        // even when that count is 0.
        return -1;
    }
    // Returns an empty object when no stream matches. Looking up codec_name in it gives an empty
    // string, so the caller's comparison fails instead of crashing.
    QJsonObject Stream(const char* type) const
    {
        for (const auto& stream : json["streams"].toArray()) {
            if (stream.toObject()["codec_type"] == type)
                return stream.toObject();
        }
        return {};
    }
};

// Runs ffprobe to its end and gathers its output. -count_frames makes it decode the streams, which
// is what fills nb_read_frames, and -v error keeps standard error empty unless something is wrong
// with the file. The extra options go before the file name.
ProbeResult Probe(const QString& file, const QStringList& extra = {})
{
    QProcess probe;
    probe.start("ffprobe", QStringList{"-v", "error", "-count_frames", "-show_streams", "-show_format", "-of", "json"}
        + extra + QStringList{file});
    // EXPECT and not ASSERT, because a fatal assertion can only return from a function without a
    // result.
    EXPECT_TRUE(probe.waitForFinished(60000));
    return {probe.exitCode(), QJsonDocument::fromJson(probe.readAllStandardOutput()).object(),
        probe.readAllStandardError()};
}

// Each test gets its own instance and so its own empty folder, which is removed with its contents
// afterwards. Tests can therefore reuse names such as machine.json.
class ToolRecording : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running with a folder that does not exist.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString WriteProfile(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        WriteFile(path, content);
        return path;
    }

    // Files the tool left in the folder besides the ones named.
    QStringList Leftovers(const QStringList& expected) const
    {
        // Hidden brings in dot files and System brings in FIFOs and other special files, so a
        // temporary file under such a name is seen too. Subfolders are not listed.
        QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : expected)
            left.removeAll(name);
        // Removing a name that is not there does nothing, so an empty result shows that nothing
        // extra exists, not that the expected files do.
        return left;
    }

    QTemporaryDir dir;
};

TEST_F(ToolRecording, AnExistingOutputSurvivesEveryFailingRunAndIsReplacedOnlyWithY)
{
    const QString profile = WriteProfile("machine.json", Profile({}));
    // Both devices refuse to open, so neither can carry the recording alone.
    const QString refusing =
        WriteProfile("refusing.json", Profile(R"(, "input": { "refuseOpen": true })", R"(, "input": { "refuseOpen": true })"));
    const QString keep = dir.filePath("keep.mkv");
    // This text holds no media stream, so a positive frame count at the end of the test can only
    // come from a new recording.
    const QByteArray precious = "precious, not a recording";
    WriteFile(keep, precious);

    struct Case {
        QStringList arguments;
        const char* message;
    };
    // The first two runs lack -y and stop at the existing file. The others have -y and fail later,
    // at the device, the format or the start of the capture, so permission to replace must not
    // cost the old file before there is something to put in its place.
    const Case cases[] = {
        {{"-t", "1", "--profile", profile}, "keep.mkv: the file exists (-y replaces it)"},
        {{"-t", "1", "--profile", profile, "-n"}, "the file exists"},
        {{"-t", "1", "--profile", profile, "-y", "--video", "Nope"}, "no video device \"Nope\""},
        {{"-t", "1", "--profile", profile, "-y", "--video-format", "1920x1080"}, "does not offer 1920x1080"},
        {{"-t", "1", "--profile", refusing, "-y"}, "capture did not start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ToolRun run = RunTool(QStringList{"record", "-o", keep} + c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        QFile file(keep);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), precious);
        // The folder has to be clean after each run, not just at the end, so a temporary file is
        // blamed on the case that left it.
        EXPECT_EQ(Leftovers({"keep.mkv", "machine.json", "refusing.json"}), QStringList());
    }

    // A write that fails at once, after the capture started and the file was begun.
    QProcess limited;
    // With -c, bash takes the first argument after the script as $0, here the tool's path, and the
    // rest as $@. exec puts the tool in the shell's place, so the exit code read below is the
    // tool's own. In bash the limit counts units of 1024 bytes, so 1 allows a file of 1 KiB.
    limited.start("bash", {"-c", "ulimit -f 1; exec \"$0\" \"$@\"", KESTRIX_CAPTURE_PATH, "record", "-o", keep, "-y",
        "-t", "5", "--profile", profile});
    ASSERT_TRUE(limited.waitForFinished(60000));
    EXPECT_EQ(limited.exitCode(), 1);
    EXPECT_TRUE(limited.readAllStandardError().contains("nothing could be written"));
    {
        QFile file(keep);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), precious);
        EXPECT_EQ(Leftovers({"keep.mkv", "machine.json", "refusing.json"}), QStringList());
    }

    // The same name and profile as in the first case with -y added, so the flag alone turns the
    // refusal into a replacement.
    const ToolRun replaced = RunTool({"record", "-o", keep, "-t", "1", "--profile", profile, "-y"});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
    EXPECT_GT(Probe(keep).Frames("video"), 0);
    EXPECT_EQ(Leftovers({"keep.mkv", "machine.json", "refusing.json"}), QStringList());
}

TEST_F(ToolRecording, OutputNamesAreLiteralFilesAndTheExtensionChoosesTheFormat)
{
    const QString profile = WriteProfile("machine.json", Profile({}));
    ASSERT_TRUE(QDir(dir.path()).mkdir("http:"));
    struct Case {
        const char* command;
        const char* name;
        const char* format;
        const char* videoCodec;
    };
    // The colons make a name look like a URL with a protocol in front, which FFmpeg would try to
    // resolve. The upper-case endings check that the extension is matched without regard to case.
    // A null format skips the container check for the still images.
    const Case written[] = {
        {"record", "rec-21:06.mkv", "matroska,webm", "ffv1"},
        {"record", "http://x.mkv", "matroska,webm", "ffv1"},
        {"record", "file:y.mkv", "matroska,webm", "ffv1"},
        {"record", "a b.NUT", "nut", "ffv1"},
        {"snapshot", "s.png", nullptr, "png"},
        {"snapshot", "s.JPG", nullptr, "mjpeg"},
        {"snapshot", "s.jpeg", nullptr, "mjpeg"},
    };
    for (const Case& c : written) {
        SCOPED_TRACE(c.name);
        QProcess process;
        // The names are passed as relative paths on purpose: an absolute path starts with a slash
        // and could not be mistaken for a protocol, so it would not test anything.
        process.setWorkingDirectory(dir.path());
        QStringList arguments{c.command, "-o", c.name, "--profile", profile};
        if (QByteArray(c.command) == "record")
            arguments << "-t" << "0.5";
        process.start(KESTRIX_CAPTURE_PATH, arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // The absolute path keeps ffprobe itself from reading the part before the colon as a
        // protocol.
        const ProbeResult probe = Probe(dir.filePath(c.name));
        if (c.format != nullptr) {
            EXPECT_EQ(probe.json["format"].toObject()["format_name"].toString(), c.format);
        }
        EXPECT_EQ(probe.Stream("video")["codec_name"].toString(), c.videoCodec);
    }

    // Here format holds the list of extensions the error message has to name, and videoCodec is
    // not read.
    const Case refused[] = {
        {"record", "x.avi", ".mkv (Matroska), .nut (NUT) or .mp4", nullptr},
        {"record", "noext", ".mkv (Matroska), .nut (NUT) or .mp4", nullptr},
        {"snapshot", "s.gif", ".png, .jpg or .jpeg", nullptr},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const ToolRun run = RunTool({c.command, "-o", dir.filePath(c.name), "--profile", profile});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.format)) << run.err.toStdString();
        // The refusal has to come before the output is created, so not even an empty file may
        // remain.
        EXPECT_FALSE(QFile::exists(dir.filePath(c.name)));
    }
}

TEST_F(ToolRecording, DashWritesTheRecordingToStandardOutputAndEveryHumanLineToStderr)
{
    const QString profile = WriteProfile("machine.json", Profile({}));
    for (const bool json : {true, false}) {
        SCOPED_TRACE(json ? "--json" : "text");
        QStringList arguments{"record", "-o", "-", "-t", "1", "--profile", profile};
        if (json)
            arguments << "--json";
        // The recording comes out on standard output, so run.out is the file's content, byte for
        // byte. One log line mixed into it would damage the Matroska data that ffprobe reads
        // below.
        const ToolRun run = RunTool(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString file = dir.filePath(json ? "json.mkv" : "text.mkv");
        WriteFile(file, run.out);
        const ProbeResult probe = Probe(file);
        ASSERT_EQ(probe.exitCode, 0) << probe.err.toStdString();
        if (json) {
            // With standard output taken by the recording, the summary is on standard error and
            // other lines may come before it. Parsing starts at the first brace, so those lines
            // must not contain one.
            const QJsonObject summary = ParseJson(run.err.mid(run.err.indexOf('{')));
            EXPECT_EQ(probe.Frames("video"), summary["video"].toObject()["frames_written"].toInt());
        } else {
            EXPECT_TRUE(run.err.contains("Recorded ")) << run.err.toStdString();
        }
        EXPECT_FALSE(QFile::exists(dir.filePath("-")));
    }
}

TEST_F(ToolRecording, AnUnplugAndAStallEndWithExitOneAPlayableFileAndTheReason)
{
    struct Case {
        const char* name;
        QByteArray profile;
        const char* ended;
        const char* message;
    };
    // Unplugged at 1.5 s while it still delivers (it stops at 4 s, long after, so the unplug is
    // what ends the recording however late the machine is); stalled: it stops delivering at 1.5 s.
    const Case cases[] = {
        {"unplugged", Profile(R"(, "input": { "endAfter": 4 })", {}, R"([ { "at": 1.5, "remove": "@device:pnp:rec-cam" } ])"),
            "device lost", "\"Rec Camera\" was lost (unplugged)"},
        {"stalled", Profile(R"(, "input": { "endAfter": 1.5 })"), "stalled", "\"Rec Camera\" delivered nothing for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString profile = WriteProfile(QString(c.name) + ".json", c.profile);
        const QString output = dir.filePath(QString(c.name) + ".mkv");
        // The 30 s limit lies far beyond the 1.5 s at which both cases break, so reaching it would
        // mean the loss went unnoticed. --no-audio leaves the camera as the single source.
        const ToolRun run = RunTool({"record", "-o", output, "-t", "30", "--no-audio", "--profile", profile, "--json"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        // The summary is expected on standard output even though the run exits with 1.
        const QJsonObject summary = ParseJson(run.out);
        EXPECT_EQ(summary["ended"].toString(), c.ended);
        EXPECT_TRUE(summary.contains("late") && summary.contains("dropped"));
        const int written = summary["video"].toObject()["frames_written"].toInt();
        EXPECT_GT(written, 0);
        // The file is decoded and counted again, so a frame the summary counts but the file lacks,
        // or the reverse, fails here.
        EXPECT_EQ(Probe(output).Frames("video"), written);
    }
}

TEST_F(ToolRecording, AFullDiskKeepsAPlayableFileUpToTheLastCompleteFrame)
{
    const QString profile = WriteProfile("machine.json", Profile({}));
    const QString output = dir.filePath("full.mkv");
    // The file size limit fails a write the way a full disk does. 1500 KiB hold a few seconds.
    QProcess process;
    // A write past the limit raises SIGXFSZ, which ends a process by default; when that signal is
    // ignored the write fails with EFBIG, "File too large". Expecting exit code 1 and this message
    // therefore requires the tool to outlive the signal.
    process.start("bash", {"-c", "ulimit -f 1500; exec \"$0\" \"$@\"", KESTRIX_CAPTURE_PATH, "record", "-o", output,
        "-t", "60", "--profile", profile, "--json"});
    ASSERT_TRUE(process.waitForFinished(90000));
    const QByteArray err = process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("full.mkv: File too large; the file keeps what was written up to the last complete frame"))
        << err.toStdString();
    const QJsonObject summary = ParseJson(process.readAllStandardOutput());
    EXPECT_EQ(summary["ended"].toString(), "write failed");
    const ProbeResult probe = Probe(output);
    ASSERT_EQ(probe.exitCode, 0) << probe.err.toStdString();
    // ffprobe complains on standard error about a packet cut short at the end of the file, so the
    // text must be empty as well as the exit code 0.
    EXPECT_TRUE(probe.err.isEmpty()) << probe.err.toStdString();
    const int written = summary["video"].toObject()["frames_written"].toInt();
    EXPECT_GT(written, 0);
    EXPECT_EQ(probe.Frames("video"), written);
    // A PCM packet decodes to one audio frame, which is why decoded frames can be compared with
    // packets written.
    EXPECT_EQ(probe.Frames("audio"), summary["audio"].toObject()["packets_written"].toInt());
    EXPECT_EQ(Leftovers({"full.mkv", "machine.json"}), QStringList());
}

TEST_F(ToolRecording, AFifoOutputEndsOnSigint)
{
    const QString profile = WriteProfile("machine.json", Profile({}));
    const QString fifo = dir.filePath("fifo");
    // The FIFO exists before the tool starts and no -y is given. Were it refused like an ordinary
    // existing file, the run would end with 1 and not with the 130 expected below.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "a reader that reads nothing" : "no reader");
        QProcess process;
        process.start(KESTRIX_CAPTURE_PATH, {"record", "-o", fifo, "-t", "60", "--profile", profile});
        ASSERT_TRUE(process.waitForStarted(10000));
        int readEnd = -1;
        if (reader) {
            // Without O_NONBLOCK this open would block until the tool opens the other end. With it
            // the call returns at once, and a writer waiting for a reader can go on.
            readEnd = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(readEnd, 0);
            // The smallest pipe: one frame fills it, and the tool waits on it from then on.
            ::fcntl(readEnd, F_SETPIPE_SZ, 4096);
            // Once the pipe holds data the tool is past its start-up and writing.
            pollfd entry{readEnd, POLLIN, 0};
            // The data is waited for but not read, so the pipe stays full and the signal meets a
            // tool blocked on its output.
            ASSERT_EQ(::poll(&entry, 1, 30000), 1);
        } else {
            // Whether the signal meets the start-up or the wait for a reader, it must end the run.
            EXPECT_FALSE(process.waitForFinished(1000));
        }
        Signal(process, SIGINT);
        EXPECT_TRUE(process.waitForFinished(20000)) << "the tool hung on the FIFO";
        // Reached only after a hang, since the expectation above does not end the test. The kill
        // makes the exit status a crash, so the next check fails too.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        // Nothing was recorded without a reader: the press ended a wait, as during start-up.
        if (reader) {
            EXPECT_NE(process.exitCode(), 0);
        } else {
            // 130 is the shell's convention for an interrupted command, 128 plus 2, the number of
            // SIGINT.
            EXPECT_EQ(process.exitCode(), 130) << process.readAllStandardError().toStdString();
        }
        // Closed only after the tool has ended: without a reader its write would fail with a
        // broken pipe, and that could end the run instead of the signal.
        if (readEnd >= 0)
            ::close(readEnd);
    }
}

TEST_F(ToolRecording, AudioPacketsNeverOverlapAndTheirDurationsAddUpToTheSamplesWritten)
{
    for (const int bits : {16, 32}) {
        SCOPED_TRACE(bits);
        // The number of bits is in both file names, so the second round meets no output from the
        // first and needs no -y.
        const QString profile =
            WriteProfile(QString("mic%1.json").arg(bits), Profile({}, {}, {}, bits, /*withCamera=*/false));
        const QString output = dir.filePath(QString("mic%1.mkv").arg(bits));
        const ToolRun run = RunTool({"record", "-o", output, "-t", "2", "--no-video", "--profile", profile, "--json"});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject audio = ParseJson(run.out)["audio"].toObject();
        const ProbeResult probe = Probe(output, {"-show_packets", "-select_streams", "a"});
        // Recorded as the PCM the device delivers (24-bit PCM, which the capture input cannot hand
        // on, never starts).
        const QString codec = probe.Stream("audio")["codec_name"].toString();
        EXPECT_EQ(codec, bits == 32 ? "pcm_s32le" : "pcm_s16le");

        const QJsonArray packets = probe.json["packets"].toArray();
        // Enough packets for the overlap check to mean something; with one packet or none the loop
        // below would compare nothing.
        ASSERT_GT(packets.size(), 10);
        EXPECT_EQ(packets.size(), audio["packets_written"].toInt());
        // Matroska keeps times in milliseconds: a packet may start up to half of one early
        // by rounding, never more.
        constexpr double ROUNDING = 0.0005;
        // A negative value marks that there is no packet before the first, whose own time may well
        // be 0.
        double previousEnd = -1;
        double total = 0;
        double largest = 0;
        for (const auto& value : packets) {
            const QJsonObject packet = value.toObject();
            const double pts = packet["pts_time"].toString().toDouble();
            const double duration = packet["duration_time"].toString().toDouble();
            // Gaps are accepted, overlaps are not. With the last packet ending at 0.1000 s, a
            // start at 0.0996 passes, as 0.1001 is not below 0.1000, while a start at 0.0990 gives
            // 0.0995 and fails.
            if (previousEnd >= 0) {
                EXPECT_GE(pts + ROUNDING, previousEnd) << "a packet overlaps the one before it";
            }
            previousEnd = pts + duration;
            total += duration;
            largest = std::max(largest, duration);
        }
        // 48000 is the sample rate in MICROPHONE and has to change with it; 96000 samples make 2.0
        // s.
        const double samples = audio["samples_written"].toDouble() / 48000.0;
        // The rounded durations may differ from the sample count by no more than the longest
        // packet.
        EXPECT_LE(std::abs(total - samples), largest);
        EXPECT_NEAR(audio["duration_s"].toDouble(), 2.0, 0.2);
    }
}

TEST_F(ToolRecording, CtrlCDuringStartUpStopsTheSessionAndASecondPressExitsAtOnce)
{
    // The first frame comes 30 s late, so the session stays in its start-up for its whole
    // five-second limit unless stopped.
    const QString profile = WriteProfile("late.json", Profile(R"(, "input": { "firstFrameLate": 30 })"));
    for (const int presses : {1, 2}) {
        SCOPED_TRACE(presses);
        QProcess process;
        process.start(KESTRIX_CAPTURE_PATH,
            {"record", "-o", dir.filePath("late.mkv"), "-t", "5", "--no-audio", "--profile", profile, "-v", "30"});
        // waitForReadyRead watches the current read channel, which is standard output unless
        // changed, so without this the loops below would not wake for the log.
        process.setReadChannel(QProcess::StandardError);
        QByteArray err;
        // Once the worker waits for the first frame, a stop has to cut that wait short (the
        // session gives its worker up to two seconds), so a second press comes while it runs.
        while (!err.contains("Stream configuring") && process.waitForReadyRead(30000))
            err += process.readAllStandardError();
        // The loop also ends when the tool exits or stays silent for 30 s; this check tells those
        // cases from the line having come.
        ASSERT_TRUE(err.contains("Stream configuring")) << err.toStdString();
        Signal(process, SIGINT);
        if (presses == 2) {
            // Two signals sent at once arrive as one; the second press comes once the first was heard.
            while (!err.contains("interrupted while starting") && process.waitForReadyRead(30000))
                err += process.readAllStandardError();
            Signal(process, SIGINT);
        }
        ASSERT_TRUE(process.waitForFinished(30000));
        err += process.readAllStandardError();
        // The tool has to exit by itself with 130. Had the signal killed it, QProcess would report
        // a crash even though a shell shows the same number.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        // Without the stop the start-up would run out and fail with 1.
        EXPECT_EQ(process.exitCode(), 130) << err.toStdString();
        // The message differs with the number of presses, which shows that the second one took the
        // quick way out and not the orderly stop.
        EXPECT_TRUE(err.contains(presses == 1 ? "interrupted while starting" : "exiting at once")) << err.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("late.mkv")));
        EXPECT_EQ(Leftovers({"late.json"}), QStringList());
    }
}

TEST_F(ToolRecording, AKilledRecordingClaimsNoDurationItDidNotWrite)
{
    const QString profile = WriteProfile("machine.json", Profile({}));
    QProcess process;
    process.start(KESTRIX_CAPTURE_PATH, {"record", "-o", dir.filePath("killed.mkv"), "-t", "60", "--profile", profile});
    ASSERT_TRUE(process.waitForStarted(10000));
    // Until the temporary file holds a few seconds' worth.
    QString part;
    // At most 600 rounds of 100 ms, about a minute. The wait serves as the pause between two looks
    // at the folder, and returns at once if the tool has already ended.
    for (int i = 0; i < 600 && part.isEmpty(); ++i) {
        process.waitForFinished(100);
        for (const QString& name : Leftovers({"machine.json"})) {
            // 600 KiB make sure that frames have reached the disk, so the probe below has
            // something to count.
            if (name.endsWith(".part") && QFileInfo(dir.filePath(name)).size() > 600 * 1024)
                part = dir.filePath(name);
        }
    }
    ASSERT_FALSE(part.isEmpty());
    // On Unix this sends SIGKILL, which cannot be caught, so the tool has no chance to complete
    // the file or rename it.
    process.kill();
    process.waitForFinished();
    EXPECT_FALSE(QFile::exists(dir.filePath("killed.mkv"))) << "an unfinished recording took the name";

    const ProbeResult probe = Probe(part, {"-show_packets"});
    ASSERT_EQ(probe.exitCode, 0) << probe.err.toStdString();
    EXPECT_GT(probe.Frames("video"), 0);
    double end = 0;
    // Audio and video packets are interleaved, so the last one listed need not end last; the
    // maximum over both streams is taken.
    for (const auto& value : probe.json["packets"].toArray()) {
        const QJsonObject packet = value.toObject();
        end = std::max(end, packet["pts_time"].toString().toDouble() + packet["duration_time"].toString().toDouble());
    }
    const double claimed = probe.json["format"].toObject()["duration"].toString().toDouble();
    EXPECT_GT(claimed, 0);
    // The extra millisecond allows for Matroska storing times in whole milliseconds.
    EXPECT_LE(claimed, end + 0.001);
}

TEST_F(ToolRecording, ADeviceThatRefusesToOpenIsNamedAlone)
{
    // Just the microphone refuses while the camera could start, so naming both would send the user
    // to the wrong device.
    const QString profile = WriteProfile("machine.json", Profile({}, R"(, "input": { "refuseOpen": true })"));
    const ToolRun run = RunTool({"record", "-o", dir.filePath("x.mkv"), "-t", "1", "--profile", profile});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("capture did not start on \"Rec Microphone\"")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("Rec Camera")) << run.err.toStdString();
}

} // namespace
