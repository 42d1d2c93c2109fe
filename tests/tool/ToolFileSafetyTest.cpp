// What a recording does when its name, its file or its run does not go as planned: nothing of the
// user's is replaced behind their back, and the tool says what happened. Run as a user runs it.

#include "ToolProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace ToolTesting;

namespace {

// The camera's and the microphone's "input" replace the placeholders.
const char* const MACHINE = R"json({ "devices": [
  { "category": "video", "friendlyName": "Safe Camera", "displayName": "@device:pnp:safe-cam",
    "pins": [ { "name": "Capture", "id": "0", "category": "capture", "mediaTypes": ["video"],
      "streamConfig": { "capabilities": [
        { "subtype": "YUY2", "width": 320, "height": 240, "minFrameInterval": INTERVAL, "maxFrameInterval": INTERVAL } ] } } ],
    "input": CAMERA_INPUT, "propertyPages": { "filter": 1 } },
  { "category": "audio", "friendlyName": "Safe Microphone", "displayName": "@device:cm:safe-mic",
    "pins": [ { "name": "Capture", "id": "0", "category": "capture", "mediaTypes": ["audio"],
      "streamConfig": { "capabilities": [ { "channels": 1, "sampleRate": 48000, "bitsPerSample": 16 } ] } } ],
    "input": MIC_INPUT } ] FAILURES })json";

// Builds a device profile from MACHINE. The interval counts units of 100 ns and fills both the
// shortest and the longest interval, so the camera offers a single rate: 333333 is about 30 fps,
// 2000000 is 5 fps. The comma before "failures" comes with the value, so that without failures the
// placeholder vanishes and the JSON stays valid.
QByteArray Machine(const QByteArray& camera = "{}", const QByteArray& mic = "{}", int interval = 333333,
    const QByteArray& failures = {})
{
    return QByteArray(MACHINE)
        .replace("CAMERA_INPUT", camera)
        .replace("MIC_INPUT", mic)
        .replace("INTERVAL", QByteArray::number(interval))
        .replace("FAILURES", failures.isEmpty() ? QByteArray() : ", \"failures\": " + failures);
}

// Counts the frames ffprobe can decode; -1 when the file has no video stream, so a check for more
// than 0 also catches a file that is no recording.
int VideoFrames(const QString& file)
{
    const QJsonArray streams = Probe(file, {"-count_frames", "-select_streams", "v", "-show_streams"})["streams"].toArray();
    return streams.isEmpty() ? -1 : streams[0].toObject()["nb_read_frames"].toString().toInt();
}

// Uses EXPECT because an ASSERT cannot stand in a function that returns a value. A file that does
// not open fails the test and reads as empty.
QByteArray Content(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Gives each test an empty folder of its own and a machine with a working camera and microphone.
// Tests that need a device to misbehave save a further profile beside it.
class ToolFileSafety : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        machine = Save("machine.json", Machine());
    }

    // Returns the full path, ready to be passed as --profile.
    QString Save(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        WriteFile(path, content);
        return path;
    }

    // The temporary files in the folder.
    QStringList Parts() const { return QDir(dir.path()).entryList({"*.part"}, QDir::Files | QDir::Hidden); }

    // Starts a recording and returns once its temporary file holds a few frames.
    void StartRecording(QProcess& process, const QStringList& arguments)
    {
        process.start(KESTRIX_CAPTURE_PATH, arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
        // At most 600 rounds of 100 ms, about a minute, for a slow machine to get the recording
        // going.
        for (int i = 0; i < 600; ++i) {
            for (const QString& part : Parts()) {
                if (QFileInfo(dir.filePath(part)).size() > 100 * 1024)
                    return;
            }
            // Both the pause between two looks and the check for a tool that ended early, which
            // goes straight to the failure with its stderr.
            if (process.waitForFinished(100))
                break;
        }
        FAIL() << "no temporary file grew: " << process.readAllStandardError().toStdString();
    }

    // Waits up to a minute for the tool to end, so that its exit code and output can be read. Call
    // it once for each started process: waitForFinished also returns false for one already seen to
    // have ended.
    static void Finish(QProcess& process)
    {
        EXPECT_TRUE(process.waitForFinished(60000));
        // A tool that hangs is killed, so it does not go on writing into the folder while the test
        // reads it.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    QTemporaryDir dir;
    QString machine;
};

// Takes the output name away in the middle of a recording, then ends the recording with SIGINT.
// Whatever holds the name must be untouched, and stderr, the JSON summary and the folder must
// agree on where the recording went.
TEST_F(ToolFileSafety, ANameTakenDuringTheRecordingIsNeverReplacedAndTheRecordingIsKeptBesideIt)
{
    struct Case {
        const char* name;
        bool folder;
        bool overwrite;
        // Where the recording is kept (a pattern under the folder) and what stderr says.
        const char* keptAs;
        // keptAs is null where the recording stays in its temporary file, whose name the test
        // learns only by looking in the folder.
        const char* message;
    };
    const Case cases[] = {
        {"file", false, false, "take.1.mkv", "another file took the name while recording; the recording is kept as "},
        {"folder", true, false, "take.1.mkv", "another file took the name while recording; the recording is kept as "},
        // -y replaces a file, never a folder: the rename fails and the temporary file stays.
        {"folder with -y", true, true, nullptr, "cannot put the file in place (Is a directory); the recording is kept in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows use the same names, so whatever the row before left goes first, be it a folder,
        // a file or a temporary file. A take.mkv still there would be found at the start instead
        // of turning up during the recording, and take.1.mkv must be free to be the name chosen.
        QDir(dir.filePath("take.mkv")).removeRecursively();
        QFile::remove(dir.filePath("take.mkv"));
        QFile::remove(dir.filePath("take.1.mkv"));
        for (const QString& part : Parts())
            QFile::remove(dir.filePath(part));
        QProcess process;
        QStringList arguments{"record", "-o", dir.filePath("take.mkv"), "-t", "60", "--profile", machine, "--json"};
        if (c.overwrite)
            arguments << "-y";
        // The name may be taken only after this returns: the temporary file has grown by then, so
        // the tool has already found the name free.
        StartRecording(process, arguments);
        // Another recording or the user saves at the name meanwhile.
        if (c.folder)
            ASSERT_TRUE(QDir(dir.path()).mkdir("take.mkv"));
        else
            WriteFile(dir.filePath("take.mkv"), "the user's");
        // Ends the recording long before its 60 seconds are over.
        Signal(process, SIGINT);
        Finish(process);
        const QByteArray err = process.readAllStandardError();
        // The recording itself is complete, but it is not under the name asked for, so the run
        // counts as failed.
        EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
        if (c.folder) {
            EXPECT_TRUE(QFileInfo(dir.filePath("take.mkv")).isDir());
        } else {
            EXPECT_EQ(Content(dir.filePath("take.mkv")), "the user's");
        }
        // With -y the one temporary file left is the recording. If there is none, the path stays
        // empty and the next check stops the test.
        const QString kept = c.keptAs ? dir.filePath(c.keptAs) : (Parts().isEmpty() ? QString() : dir.filePath(Parts()[0]));
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_TRUE(err.contains(kept.toUtf8())) << err.toStdString();
        const QJsonObject summary = ParseJson(process.readAllStandardOutput());
        EXPECT_EQ(summary["kept_as"].toString(), kept);
        EXPECT_EQ(VideoFrames(kept), summary["video"].toObject()["frames_written"].toInt());
        // Without this the comparison above would also hold for a recording of 0 frames.
        EXPECT_GT(VideoFrames(kept), 0);
        if (c.keptAs) {
            EXPECT_EQ(Parts(), QStringList());
        }
    }
}

// Here the output file exists from the start and -y allows replacing it, but the run fails on the
// way. Only a recording that ended well may replace the file, so the old content must remain and
// what was recorded goes to keep.partial.mkv.
TEST_F(ToolFileSafety, WithYARunThatEndsBadlyKeepsTheFileAndLeavesThePartialRecordingBesideIt)
{
    const QString stalling = Save("stalling.json", Machine(R"({ "endAfter": 1.5 })"));
    struct Case {
        const char* name;
        // The value for bash's ulimit -f, in blocks of 1024 bytes: 1500 stops the recording at
        // 1536000 bytes.
        QString limit;
        QString profile;
        // Null where more than one ending is accepted.
        const char* ended;
    };
    // The file size limit fails a write as a full disk does. (A sanitizer's slowness may let a
    // stall be seen first; either way the run ended badly.)
    const Case cases[] = {
        {"stalled", "unlimited", stalling, "stalled"},
        {"full disk", "1500", machine, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString keep = dir.filePath("keep.mkv");
        const QString partial = dir.filePath("keep.partial.mkv");
        QFile::remove(partial);
        // One MiB of a single letter, so a file that was cut short or partly overwritten shows in
        // the comparison.
        const QByteArray precious(1 << 20, 'p');
        WriteFile(keep, precious);
        QProcess process;
        // bash takes the first argument after the script as $0, here the tool, and the rest as
        // "$@". With exec the tool replaces the shell and inherits its limit, so the exit code and
        // the output are the tool's own.
        process.start("bash", {"-c", "ulimit -f " + c.limit + "; exec \"$0\" \"$@\"", KESTRIX_CAPTURE_PATH, "record",
            "-o", keep, "-y", "-t", "60", "--profile", c.profile, "--json"});
        Finish(process);
        const QByteArray err = process.readAllStandardError();
        EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
        const QJsonObject summary = ParseJson(process.readAllStandardOutput());
        if (c.ended) {
            EXPECT_EQ(summary["ended"].toString(), c.ended);
        } else {
            EXPECT_TRUE(summary["ended"] == "write failed" || summary["ended"] == "stalled") << summary["ended"].toString().toStdString();
        }
        EXPECT_EQ(Content(keep), precious);
        EXPECT_EQ(summary["kept_as"].toString(), partial);
        EXPECT_TRUE(err.contains("so the existing file stays; the partial recording is kept as " + partial.toUtf8()))
            << err.toStdString();
        const int written = summary["video"].toObject()["frames_written"].toInt();
        EXPECT_GT(written, 0);
        // The partial file must be readable and hold exactly the frames the summary claims,
        // although the run broke off.
        EXPECT_EQ(VideoFrames(partial), written);
        EXPECT_EQ(Parts(), QStringList());
    }
}

// Three parts: files that are replaced and keep their mode and owner, a symbolic link that is
// written through, and a read-only file that is refused. What can be checked depends on whether
// the test runs as root.
TEST_F(ToolFileSafety, OverwritingKeepsModeAndOwnerWritesThroughALinkAndRefusesWhatTheUserMayNotWrite)
{
    // The prefix is a program with its arguments that runs the tool in turn: with {"setpriv",
    // "--reuid=65534"} the command becomes setpriv --reuid=65534, then the tool, then its
    // arguments. Without a prefix the tool is started directly.
    const auto record = [&](const QString& output, const QStringList& prefix = {}) {
        QProcess process;
        const QStringList arguments = QStringList{"record", "-o", output, "-y", "-t", "0.5", "--profile", machine};
        if (prefix.isEmpty())
            process.start(KESTRIX_CAPTURE_PATH, arguments);
        else
            process.start(prefix[0], prefix.mid(1) + QStringList{KESTRIX_CAPTURE_PATH} + arguments);
        Finish(process);
        return ToolRun{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    };
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner;
    };
    // Root may write a read-only file (open would let it, and ffmpeg run by root overwrites one):
    // it is replaced, and stays read-only.
    const Case kept[] = {{"0600", 0600, false}, {"0640 of another user", 0640, true}, {"0444", 0444, false}};
    // Only root can give a file to another user, and only root may write a file of mode 0444. An
    // ordinary user therefore runs just the 0600 row.
    for (const Case& c : kept) {
        if ((c.otherOwner || c.mode == 0444) && !root)
            continue;
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath("mode.mkv");
        // Removed first so that WriteFile makes a new file belonging to the test's user. The one
        // from the row before may be another user's.
        QFile::remove(file);
        WriteFile(file, "old");
        // The mode is set by chmod after the writing, so the umask has no say in it and 0444 does
        // not stop the test's own write.
        ASSERT_EQ(::chmod(file.toLocal8Bit().constData(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(file.toLocal8Bit().constData(), 65534, 65534), 0);
        }
        const ToolRun run = record(file);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        struct stat after {};
        ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &after), 0);
        // st_mode also holds the file type; the mask 07777 leaves the permission bits.
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_uid, c.otherOwner ? 65534u : ::geteuid());
        // "old" is no video and would count as -1, so this shows that the content was really
        // replaced.
        EXPECT_GT(VideoFrames(file), 0);
    }

    // Through a link: the link stays, the file it names gets the recording and keeps its mode.
    const QString real = dir.filePath("real.mkv");
    const QString link = dir.filePath("link.mkv");
    WriteFile(real, "old");
    ASSERT_EQ(::chmod(real.toLocal8Bit().constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(real, link));
    const ToolRun linked = record(link);
    ASSERT_EQ(linked.exitCode, 0) << linked.err.toStdString();
    // Renaming the finished recording onto the link's own name would have replaced the link with a
    // plain file.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_GT(VideoFrames(real), 0);
    struct stat after {};
    ASSERT_EQ(::stat(real.toLocal8Bit().constData(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(Parts(), QStringList());

    // A file the user may not write is refused before anything is recorded: as root, run as
    // nobody in a folder nobody may write in.
    const QString locked = dir.filePath("locked.mkv");
    WriteFile(locked, "not yours");
    ASSERT_EQ(::chmod(locked.toLocal8Bit().constData(), 0444), 0);
    // QTemporaryDir makes a folder only its owner can enter. Opened to everyone, it lets the other
    // user in and even lets them create files, so the refusal can come only from the mode of
    // locked.mkv. The profile must be readable to that user too, or the run would fail for another
    // reason.
    ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0777), 0);
    ASSERT_EQ(::chmod(machine.toLocal8Bit().constData(), 0644), 0);
    // An ordinary user needs no prefix: mode 0444 keeps even the owner from writing.
    const ToolRun refused = root ? record(locked, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"})
                                 : record(locked);
    EXPECT_EQ(refused.exitCode, 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("locked.mkv: Permission denied")) << refused.err.toStdString();
    EXPECT_EQ(Content(locked), "not yours");
    EXPECT_EQ(Parts(), QStringList());
}

// The first interrupt asks for an orderly end, the second for an end at once. Either the recording
// is finished under its name, or it stays in the temporary file and stderr names it; the checks
// accept both but never a mixture.
TEST_F(ToolFileSafety, ASecondInterruptKeepsTheUnfinishedRecordingAndSaysWhereItIs)
{
    QProcess process;
    StartRecording(process, {"record", "-o", dir.filePath("twice.mkv"), "-t", "60", "--profile", machine});
    // Read before the signals, since the temporary file is gone if the first interrupt still
    // finishes the recording. value(0) gives an empty text for an empty list, where an index would
    // be out of range.
    const QString part = dir.filePath(Parts().value(0));
    // Held stopped, both signals are pending when it goes on, so the second comes before the
    // first could finish the file (a sanitizer's own signal handling may still let the first
    // finish it: then the recording must have its name and no temporary file be named).
    const auto pid = static_cast<pid_t>(process.processId());
    // processId() is 0 for a process that has ended, and kill with 0 signals the caller's whole
    // process group: the SIGSTOP would halt the test itself.
    ASSERT_GT(pid, 0) << "the tool is no longer running";
    ::kill(pid, SIGSTOP);
    ::kill(pid, SIGINT);
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGCONT);
    Finish(process);
    const QByteArray err = process.readAllStandardError();
    // The tool must exit by itself with a code, not die of the signal, which QProcess would report
    // as CrashExit.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // The code follows the shell's convention and names the second signal: 128 + 15 = 143.
    EXPECT_EQ(process.exitCode(), 128 + SIGTERM) << err.toStdString();
    EXPECT_TRUE(err.contains("interrupted again, exiting at once")) << err.toStdString();
    const bool keptPart = err.contains("exiting at once; the unfinished recording is kept in " + part.toUtf8());
    if (!keptPart) {
        EXPECT_FALSE(err.contains("is kept in")) << err.toStdString();
        EXPECT_GT(VideoFrames(dir.filePath("twice.mkv")), 0);
    }
    // Exactly one of the two files exists, whichever way it went.
    EXPECT_EQ(QFile::exists(dir.filePath("twice.mkv")), !keptPart);
    EXPECT_EQ(QFile::exists(part), keptPart);
    if (keptPart) {
        // Even broken off, the temporary file must hold frames that decode.
        EXPECT_GT(VideoFrames(part), 0);
    }
}

// The usual limit is 255 bytes for a file name, and the temporary file needs a name as well:
// ".part" added to a name of 255 would make 260, which the system refuses.
TEST_F(ToolFileSafety, NamesUpToTheLongestTheSystemTakesAreRecorded)
{
    for (const int length : {244, 250, 255}) {
        SCOPED_TRACE(length);
        // Four characters go to ".mkv", so the whole name has the given length; each letter is one
        // byte.
        const QString name = QString(length - 4, 'n') + ".mkv";
        const ToolRun run = RunTool({"record", "-o", dir.filePath(name), "-t", "0.5", "--profile", machine});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_GT(VideoFrames(dir.filePath(name)), 0);
        EXPECT_EQ(Parts(), QStringList());
    }
}

// One of the two devices delivers nothing during the run while the other works. The tool must say
// so while it records, go on with the other stream, and still fail at the end because something
// asked for is missing.
TEST_F(ToolFileSafety, ARequestedStreamThatNeverStartsIsSaidAtOnceAndFailsTheRun)
{
    struct Case {
        const char* name;
        QByteArray profile;
        QStringList extra;
        const char* missing;
        const char* device;
    };
    const Case cases[] = {
        {"late camera", Machine(R"({ "firstFrameLate": 60 })"), {}, "video", "Safe Camera"},
        {"late microphone", Machine("{}", R"({ "firstFrameLate": 60 })"), {}, "audio", "Safe Microphone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString profile = Save("late.json", c.profile);
        QProcess process;
        // The file is named after the missing stream, so the second row does not meet the first
        // row's recording.
        process.start(KESTRIX_CAPTURE_PATH, {"record", "-o", dir.filePath(QString(c.missing) + ".mkv"), "-t", "60",
            "--profile", profile, "--json"});
        // waitForReadyRead waits for the current read channel, which is standard output unless
        // changed, and the message comes on stderr.
        process.setReadChannel(QProcess::StandardError);
        // Collected over all reads, because a message may arrive in pieces and reading takes it
        // out of the process's buffer.
        QByteArray err;
        const QByteArray said = "\"" + QByteArray(c.device) + "\" delivered nothing usable while the session started";
        // Said while the recording runs, not at its end a minute later.
        while (!err.contains(said) && process.waitForReadyRead(30000))
            err += process.readAllStandardError();
        // The loop also ends when stderr stays silent for 30 seconds or the tool exits; then the
        // message is not there.
        ASSERT_TRUE(err.contains(said)) << err.toStdString();
        EXPECT_TRUE(err.contains("recording without " + QByteArray(c.missing))) << err.toStdString();
        // The file is begun once the other stream delivered.
        for (int i = 0; i < 300 && Parts().isEmpty(); ++i)
            QThread::msleep(100);
        // Sent only after the wait above, of up to 30 seconds, so that the interrupt meets a
        // recording whose file has begun.
        Signal(process, SIGINT);
        Finish(process);
        EXPECT_EQ(process.exitCode(), 1);
        const QJsonObject summary = ParseJson(process.readAllStandardOutput());
        const QJsonArray missing = summary["missing"].toArray();
        ASSERT_EQ(missing.size(), 1);
        EXPECT_EQ(missing[0].toObject()["kind"].toString(), c.missing);
        EXPECT_EQ(missing[0].toObject()["device"].toString(), c.device);
        // isNull() is false for a key that is absent, so the summary must name the missing stream
        // with an explicit null.
        EXPECT_TRUE(summary[c.missing].isNull());
    }

    // Left out by the user, a late camera is no failure.
    const QString late = Save("late.json", Machine(R"({ "firstFrameLate": 60 })"));
    // The same late camera as in the first row, but --no-video means that nothing requested is
    // missing.
    const ToolRun audioOnly =
        RunTool({"record", "-o", dir.filePath("left-out.mkv"), "-t", "0.5", "--no-video", "--profile", late, "--json"});
    EXPECT_EQ(audioOnly.exitCode, 0) << audioOnly.err.toStdString();
    EXPECT_EQ(ParseJson(audioOnly.out)["missing"].toArray().size(), 0);
}

// Halts the tool for 400 ms in the middle of a two-second recording and reads the resync line from
// the text summary. The count depends on the timing, so only the form of the line and the
// agreement of its two numbers are checked.
TEST_F(ToolFileSafety, TheTextSummaryCountsAudioResyncsAndTheirLength)
{
    QProcess process;
    process.start(KESTRIX_CAPTURE_PATH, {"record", "-o", dir.filePath("gaps.mkv"), "-t", "2", "--profile", machine});
    ASSERT_TRUE(process.waitForStarted(10000));
    // A hold of the whole process may or may not read as lost samples; either way the line says.
    QThread::msleep(800);
    // SIGSTOP cannot be caught or ignored, so the tool is held whatever signals it handles.
    Signal(process, SIGSTOP);
    QThread::msleep(400);
    Signal(process, SIGCONT);
    Finish(process);
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // The seconds may be printed with an exponent, such as 1e-05, hence the e and the minus in the
    // pattern.
    const QRegularExpressionMatch line = QRegularExpression("audio resyncs ([0-9]+) \\(([0-9.e-]+) s of samples missing\\)").match(out);
    ASSERT_TRUE(line.hasMatch()) << out.toStdString();
    // Both numbers are zero or both are above zero: resyncs without missing samples, or the
    // reverse, would contradict each other.
    EXPECT_EQ(line.captured(1).toInt() > 0, line.captured(2).toDouble() > 0) << out.toStdString();
}

// A command whose output is lost must not report success, be it help, a list, a watch or the
// summary after a recording.
TEST_F(ToolFileSafety, EveryCommandFailsWhenItsOutputCannotBeWritten)
{
    const QStringList cases[] = {
        {"devices"},
        {"devices", "--json"},
        {"profile"},
        {"help"},
        {"help", "record"},
        {"record", "--help"},
        {"--version"},
        {"watch", "-t", "0.5"},
        {"settings", "0"},
        {"settings", "0", "--show", "filter"},
        {"record", "-o", dir.filePath("full.mkv"), "-t", "0.5", "--json"},
        {"record", "-o", dir.filePath("text.mkv"), "-t", "0.5"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess process;
        // Every write to /dev/full fails as on a full disk. Only standard output goes there;
        // stderr is still read below.
        process.setStandardOutputFile("/dev/full");
        // The copy is needed because << appends to the list it is given, and the rows are const.
        // --profile goes to help and --version too.
        process.start(KESTRIX_CAPTURE_PATH, QStringList(arguments) << "--profile" << machine);
        Finish(process);
        const QByteArray err = process.readAllStandardError();
        EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains("cannot write to standard output (")) << err.toStdString();
    }

    // A failure of another kind: the output can be written, but the machine makes the call that
    // opens the settings sheet fail. The interval is spelled out only because failures is the last
    // parameter.
    const QString failing = Save("failing.json", Machine("{}", "{}", 333333, R"(["oleCreatePropertyFrame"])"));
    const ToolRun sheet = RunTool({"settings", "0", "--show", "filter", "--profile", failing});
    EXPECT_EQ(sheet.exitCode, 1);
    EXPECT_TRUE(sheet.err.contains("the filter settings of \"Safe Camera\" could not be opened")) << sheet.err.toStdString();
}

// Both streams fall silent here, so the tool has to tell the cause from the consequence when it
// names a device.
TEST_F(ToolFileSafety, AStallNamesTheDeviceThatWentQuietFirst)
{
    // A 5 fps camera that stops at 1.5 s takes the input with it; the microphone's shorter limit
    // runs out first, but it was the camera that stalled.
    const QString profile = Save("stall.json", Machine(R"({ "endAfter": 1.5 })", "{}", 2000000));
    // The 30 seconds lie far beyond the stop at 1.5, so the run can end with "stalled" only if the
    // tool notices the silence itself.
    const ToolRun run = RunTool({"record", "-o", dir.filePath("stall.mkv"), "-t", "30", "--profile", profile, "--json"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("\"Safe Camera\" delivered nothing for")) << run.err.toStdString();
    EXPECT_EQ(ParseJson(run.out)["ended"].toString(), "stalled");
}

// A program reading the JSON gets the failure as an object, while the plain line for people still
// goes to stderr.
TEST_F(ToolFileSafety, WithJsonAFailureIsAnObjectWithTheErrorBesideTheStderrLine)
{
    struct Case {
        QStringList arguments;
        const char* error;
        // With "-o -" standard output belongs to the recording, so the object goes to stderr
        // together with the line.
        bool onStderr;
    };
    const Case cases[] = {
        {{"devices", "--json", "--profile", dir.filePath("missing.json")}, "missing.json: cannot open", false},
        {{"watch", "--json", "--profile", dir.filePath("missing.json")}, "missing.json: cannot open", false},
        {{"record", "-o", dir.filePath("x.mkv"), "--json", "--video", "Nope", "--profile", machine}, "no video device \"Nope\"",
            false},
        {{"record", "-o", "-", "--json", "--video", "Nope", "--profile", machine}, "no video device \"Nope\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        const QByteArray& text = c.onStderr ? run.err : run.out;
        // On stderr the object shares the stream with plain text, so parsing begins at the first
        // brace. indexOf gives -1 when there is none, which the ASSERT stops on.
        const int brace = text.indexOf('{');
        ASSERT_GE(brace, 0) << text.toStdString();
        const QJsonObject failure = ParseJson(text.mid(brace));
        EXPECT_TRUE(failure["error"].toString().contains(c.error)) << text.toStdString();
        EXPECT_TRUE(run.err.startsWith("kestrix-capture: ") && run.err.contains(c.error)) << run.err.toStdString();
    }
}

// A file name may hold a line break, terminal commands and marks that turn the direction of the
// text. Printed raw, it could pass for a message of the tool or hide its real ending.
TEST_F(ToolFileSafety, FileNamesInMessagesAreEscapedAsDeviceNamesAre)
{
    const QString name = QString::fromUtf8("a\nkestrix-capture: forged\x1b[2J\xe2\x80\xae" "vkm.\xe2\x81\xa6" "x.mkv");
    // The file exists and -y is not given, so the run is refused with a message that has to quote
    // the name.
    WriteFile(dir.filePath(name), "the user's");
    const ToolRun run = RunTool({"record", "-o", dir.filePath(name), "-t", "0.5", "--profile", machine});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("a\\nkestrix-capture: forged\\x1B[2J\\u202Evkm.\\u2066x.mkv: the file exists"))
        << run.err.toStdString();
    // The escaped form being present does not rule out a raw copy elsewhere in the output, so each
    // raw sequence is looked for as well.
    for (const QByteArray& raw : {QByteArray("\x1b"), QByteArray("\xe2\x80\xae"), QByteArray("\xe2\x81\xa6")})
        EXPECT_FALSE(run.err.contains(raw)) << raw.toHex().toStdString();
    // If the line break in the name came through, the text after it would begin a line just like
    // one of the tool's own.
    for (const QByteArray& line : run.err.split('\n'))
        EXPECT_FALSE(line.startsWith("kestrix-capture: forged")) << "a forged line";
}

// What it looks for depends on timing, so one run proves little: 48 runs go in six batches of
// eight, and those running side by side vary the timing. In a build without LeakSanitizer only the
// exit code is really tested.
TEST_F(ToolFileSafety, ARunThatEndsAtOnceLeavesLeakSanitizerNothingOfTheSignalThread)
{
    // The shortest run: the options are refused before anything else starts. Under ASan a
    // signal thread still being made when main returns shows as a leak.
    constexpr int RUNS = 48;
    constexpr int AT_ONCE = 8;
    for (int batch = 0; batch < RUNS / AT_ONCE; ++batch) {
        // QProcess can be neither copied nor moved, so the vector holds pointers.
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < AT_ONCE; ++i) {
            processes.push_back(std::make_unique<QProcess>());
            // No arguments at all is a usage error, hence the exit code 2 below. All eight are
            // started before the first is waited for.
            processes.back()->start(KESTRIX_CAPTURE_PATH, QStringList());
        }
        for (const auto& process : processes) {
            Finish(*process);
            const QByteArray err = process->readAllStandardError();
            EXPECT_EQ(process->exitCode(), 2) << err.toStdString();
            EXPECT_FALSE(err.contains("LeakSanitizer")) << err.toStdString();
        }
    }
}

} // namespace
