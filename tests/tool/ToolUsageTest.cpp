// Help, conventions and device choice as a user meets them.

#include "ToolMachines.h"
#include "ToolProcess.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace ToolTesting;

namespace {

// A name and an id that would forge a line of output and drive the terminal, were they printed raw.
const char* const FORGING_PROFILE = R"json({ "devices": [
  { "category": "video", "friendlyName": "Cam\nkestrix-capture: forged\u001b[2J\u009b", "displayName": "@device:pnp:x\ty\r",
    "pins": [ { "name": "Capture", "id": "0", "category": "capture", "mediaTypes": ["video"],
      "streamConfig": { "capabilities": [ { "subtype": "YUY2", "width": 160, "height": 120, "minFrameInterval": 333333 } ] } } ],
    "propertyPages": { "filter": 1 } } ] })json";

// Gives each test its own temporary directory with the desk profile in it. The tests count on its
// devices in this order: Desk Camera, Desk Camera Pro, Studio Camera, Desk Microphone, plus a
// Headset that appears and goes away later.
class ToolUsage : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        desk = dir.filePath("desk.json");
        WriteFile(desk, DESK_PROFILE);
    }

    QTemporaryDir dir;
    QString desk;
};

TEST_F(ToolUsage, EachCommandHasItsOwnHelpWithAnExample)
{
    // "has" lists texts the command's help must contain, "lacks" texts it must not, so an option
    // shown under the wrong command fails as well as one left out.
    struct Case {
        const char* command;
        QStringList has;
        QStringList lacks;
    };
    const Case cases[] = {
        {"devices", {"--json"}, {"--output", "--video-format <FORMAT>", "--show"}},
        {"record", {"-o, --output <FILE>", "-t, --seconds <N>", "-y, --overwrite", "-n, --no-overwrite", "-q, --quiet",
                       "--video-format <FORMAT>", "--audio-channels <N>", "--no-video", "--json"},
            {"--show"}},
        {"snapshot", {"-o, --output <FILE>", "-y, --overwrite", "--video <DEVICE>"}, {"--audio", "--seconds", "--show"}},
        {"watch", {"-t, --seconds <N>", "--json"}, {"--output", "--video"}},
        {"settings", {"--show <KIND>"}, {"--output", "--json"}},
        {"profile", {"--plugin", "--from-system"}, {"--output", "--json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const ToolRun help = RunTool({"help", c.command});
        ASSERT_EQ(help.exitCode, 0) << help.err.toStdString();
        const QString text = QString::fromUtf8(help.out);
        EXPECT_TRUE(text.startsWith(QString("Usage: kestrix-capture ") + c.command)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString("Example:\n  kestrix-capture ") + c.command)) << text.toStdString();
        for (const QString& option : c.has)
            EXPECT_TRUE(text.contains(option)) << option.toStdString() << " missing from\n" << text.toStdString();
        for (const QString& option : c.lacks)
            EXPECT_FALSE(text.contains(option)) << option.toStdString() << " in\n" << text.toStdString();
        // Both spellings after the command must print exactly the bytes that "help COMMAND"
        // prints.
        for (const QStringList& other : {QStringList{c.command, "--help"}, QStringList{c.command, "-h"}}) {
            const ToolRun same = RunTool(other);
            EXPECT_EQ(same.exitCode, 0);
            EXPECT_EQ(same.out, help.out) << other.join(' ').toStdString();
        }
    }
    const ToolRun overview = RunTool({"help"});
    ASSERT_EQ(overview.exitCode, 0);
    // The line break and two spaces in front tie the match to an entry at the start of a line, so
    // a command merely mentioned in running text does not count.
    for (const char* command : {"devices", "record", "snapshot", "watch", "settings", "profile", "help"})
        EXPECT_TRUE(overview.out.contains(QByteArray("\n  ") + command + " ")) << command;
    EXPECT_EQ(RunTool({"--help"}).out, overview.out);
    EXPECT_TRUE(overview.out.contains("emulated machine")) << "the devices are said to be emulated";

    // An unknown topic is a usage error, exit 2, and the message lists the commands that would
    // have worked.
    const ToolRun unknown = RunTool({"help", "film"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("'help' takes one command (devices, record")) << unknown.err.toStdString();
}

TEST_F(ToolUsage, VersionNamesTheFfmpegLibrariesAndThePluginFileLoaded)
{
    const ToolRun run = RunTool({"--version"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString text = QString::fromUtf8(run.out);
    EXPECT_TRUE(text.startsWith("kestrix-capture ")) << text.toStdString();
    // The pattern asks for three dotted numbers after the library name and leaves their values
    // open, so the test holds across FFmpeg versions.
    for (const char* library : {"libavutil", "libavcodec", "libavformat", "libavdevice", "libavfilter", "libswscale"})
        EXPECT_TRUE(text.contains(QRegularExpression(QString(library) + " \\d+\\.\\d+\\.\\d+"))) << library;
    // canonicalFilePath() resolves symbolic links, so the tool has to print the real path of the
    // file it loaded.
    EXPECT_TRUE(text.contains("plug-in: " + QFileInfo(KESTRIX_PLUGIN_PATH).canonicalFilePath() + "\n")) << text.toStdString();

    // Another file through --plugin: the one named, or the reason it cannot be loaded.
    const QString copy = dir.filePath("other-plugin.so");
    // The copy is the same plug-in under another path, so the printed path alone shows whether
    // --plugin took effect.
    ASSERT_TRUE(QFile::copy(KESTRIX_PLUGIN_PATH, copy));
    const ToolRun other = RunTool({"--version", "--plugin", copy});
    EXPECT_EQ(other.exitCode, 0) << other.err.toStdString();
    EXPECT_TRUE(other.out.contains(("plug-in: " + copy + "\n").toUtf8())) << other.out.toStdString();
    const ToolRun missing = RunTool({"--version", "--plugin", dir.filePath("none.so")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("cannot load the plug-in")) << missing.err.toStdString();
}

TEST_F(ToolUsage, ShortOptionsStandForTheirLongOnes)
{
    const QString output = dir.filePath("short.mkv");
    // -q and --json are given together: the summary must still arrive on stdout, because the next
    // check parses it.
    const ToolRun run = RunTool({"record", "-o", output, "-t", "0.5", "--no-audio", "--profile", desk, "-q", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(ParseJson(run.out)["output"].toString(), output);
    EXPECT_TRUE(QFileInfo(output).size() > 0);

    // Each option refused outside its commands or out of its range is checked in-process
    // (ToolChoiceTest.cpp); here the tool's own answer to one: exit 2 and the option named.
    const ToolRun refused = RunTool({"watch", "-t", "2147484"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("--seconds for 'watch' takes at most 2147483 (about 24 days), not '2147484'"))
        << refused.err.toStdString();
}

// watch without --seconds says on stderr how it ends, unless -q asks for errors only.
TEST_F(ToolUsage, QuietLeavesOnlyErrorsOnStderr)
{
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "-q" : "without -q");
        // Without --seconds the command runs until it is told to stop, so the test drives the
        // process itself instead of waiting for a finished run.
        QProcess process;
        QStringList arguments{"watch", "--profile", desk};
        if (quiet)
            arguments << "-q";
        process.start(KESTRIX_CAPTURE_PATH, arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
        QByteArray out;
        // The microphone is the last device present at the start, so seeing it shows that the
        // first listing is out. waitForReadyRead() returns false on a timeout or when the process
        // ends, which keeps the loop from hanging; the assertion after it then reports what did
        // arrive.
        while (!out.contains("Desk Microphone") && process.waitForReadyRead(30000))
            out += process.readAllStandardOutput();
        ASSERT_TRUE(out.contains("Desk Microphone")) << out.toStdString();
        // On Unix this sends SIGTERM. The tool must treat it as a normal end and exit with 0.
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0);
        const QByteArray err = process.readAllStandardError();
        // Comparing with an empty string, not testing isEmpty(), makes a failure print the
        // unexpected text.
        if (quiet)
            EXPECT_EQ(err.toStdString(), "");
        else
            EXPECT_TRUE(err.contains("Ctrl-C ends")) << err.toStdString();
    }
}

// Every way of naming a device is checked in-process (ToolChoiceTest.cpp); here each command
// that takes a device finds one, and refuses one, as the user sees it.
TEST_F(ToolUsage, EachCommandFindsADeviceByAPartOfItsNameOrSaysWhatThereIs)
{
    struct Case {
        QString device;
        int exitCode;
        QString found; // on stdout (the device's system settings) or stderr
    };
    // "PRO" differs in case from the name and still finds its one match. "camera" occurs in three
    // names, so the answer lists those three; "tripod" occurs in none, so it lists the four
    // devices present.
    const Case cases[] = {
        {"PRO", 0, "filter\tDesk Camera Pro filter"},
        {"camera", 1,
            "device \"camera\" is ambiguous: it matches 0 \"Desk Camera\", 1 \"Desk Camera Pro\", 2 \"Studio Camera\""},
        {"tripod", 1, "no device \"tripod\" (there are 0 \"Desk Camera\", 1 \"Desk Camera Pro\", 2 \"Studio Camera\", 3 "
                      "\"Desk Microphone\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.toStdString());
        const ToolRun run = RunTool({"settings", c.device, "--profile", desk});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // A found device is reported on stdout and a refusal on stderr, so the exit code decides
        // which stream is searched.
        EXPECT_TRUE((c.exitCode == 0 ? run.out : run.err).contains(c.found.toUtf8()))
            << run.out.toStdString() << run.err.toStdString();

        // 'devices DEVICE' finds it the same way and lists that one alone, as text and as JSON.
        const ToolRun text = RunTool({"devices", c.device, "--profile", desk});
        const ToolRun json = RunTool({"devices", c.device, "--json", "--profile", desk});
        EXPECT_EQ(text.exitCode, c.exitCode) << text.err.toStdString();
        EXPECT_EQ(json.exitCode, c.exitCode) << json.err.toStdString();
        if (c.exitCode != 0) {
            EXPECT_TRUE(text.err.contains(c.found.toUtf8())) << text.err.toStdString();
            // A refused device produces no listing, so the checks below apply to the found one
            // alone.
            continue;
        }
        // Cuts the device name out of the expected line. "filter\tDesk Camera Pro filter" has 29
        // characters; skipping the first 7 and taking 29 - 14 = 15 leaves "Desk Camera Pro".
        const QString name = c.found.mid(QString("filter\t").size(), c.found.size() - QString("filter\t filter").size());
        EXPECT_TRUE(text.out.startsWith("[") && text.out.contains(("] " + name + "  (").toUtf8())) << text.out.toStdString();
        // An entry starts with "[" at the beginning of a line, so a "[" after a line break would
        // mean a second device.
        EXPECT_FALSE(text.out.contains("\n[")) << text.out.toStdString();
        const QJsonArray devices = ParseJson(json.out)["devices"].toArray();
        ASSERT_EQ(devices.size(), 1);
        EXPECT_EQ(devices[0].toObject()["name"].toString(), name);
    }
    // The command takes one device at most, so a second argument is a usage error with exit 2, not
    // a failed search.
    const ToolRun two = RunTool({"devices", "0", "1", "--profile", desk});
    EXPECT_EQ(two.exitCode, 2);
    EXPECT_TRUE(two.err.contains("unexpected argument '1'")) << two.err.toStdString();

    // The kind a command needs narrows the candidates: "desk" names one microphone.
    const QString output = dir.filePath("kind.mkv");
    // Over all kinds "desk" would match two cameras and the microphone. --audio leaves the
    // microphone alone, so the name is no longer ambiguous.
    const ToolRun audio = RunTool({"record", "-o", output, "-t", "0.5", "--no-video", "--audio", "desk", "--profile", desk, "--json"});
    ASSERT_EQ(audio.exitCode, 0) << audio.err.toStdString();
    EXPECT_EQ(ParseJson(audio.out)["audio"].toObject()["sample_rate"].toInt(), 48000);
    const ToolRun video = RunTool({"snapshot", "-o", dir.filePath("kind.png"), "--video", "studio", "--profile", desk});
    ASSERT_EQ(video.exitCode, 0) << video.err.toStdString();
    EXPECT_TRUE(video.out.contains("Wrote 160x120")) << video.out.toStdString();
    // The microphone exists but is no video device, so the search fails and the message offers the
    // cameras alone, under the same indexes as in the full list.
    const ToolRun none = RunTool({"snapshot", "-o", dir.filePath("none.png"), "--video", "microphone", "--profile", desk});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains("no video device \"microphone\" (there are 0 \"Desk Camera\", 1 \"Desk Camera Pro\", 2 "
                                  "\"Studio Camera\")"))
        << none.err.toStdString();
}

TEST_F(ToolUsage, WatchJsonPrintsOneObjectPerLineWithTheDevicesFormats)
{
    // Three seconds have to cover the headset's arrival and its removal, both of which are
    // expected below.
    const ToolRun run = RunTool({"watch", "--json", "-t", "3", "--profile", desk});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList events;
    for (const QByteArray& line : run.out.split('\n')) {
        // The output ends with a line break, so split() yields an empty last piece that is not an
        // event.
        if (line.isEmpty())
            continue;
        // Each line is parsed by itself, so an object spread over several lines would fail.
        const QJsonObject event = ParseJson(line);
        const QJsonObject device = event["device"].toObject();
        events << event["event"].toString() + " " + device["name"].toString();
        EXPECT_TRUE(QDateTime::fromString(event["time"].toString(), Qt::ISODateWithMs).isValid()) << line.toStdString();
        EXPECT_FALSE(device["settings"].toArray().isEmpty()) << line.toStdString();
        EXPECT_FALSE(device["id"].toString().isEmpty());
    }
    // The whole sequence is compared: the devices present at the start come first in profile
    // order, then the headset is found and lost. An extra or repeated event fails too.
    EXPECT_EQ(events, QStringList({"present Desk Camera", "present Desk Camera Pro", "present Studio Camera",
                          "present Desk Microphone", "found Headset", "lost Headset"}));
    // value(0) gives an empty string when no line matches, so a missing event shows up as a failed
    // check and not as an access past the end.
    const QString headset = QString::fromUtf8(run.out).split('\n').filter("\"lost\"").value(0);
    // The raw text is searched, so this also expects compact JSON without a space after the colon.
    EXPECT_TRUE(headset.contains("\"channels\":2")) << "a lost device still shows its formats: " << headset.toStdString();
}

TEST_F(ToolUsage, TextOutputEscapesControlCharactersOfNamesAndIds)
{
    const QString forging = dir.filePath("forging.json");
    WriteFile(forging, FORGING_PROFILE);
    const QByteArray name = "Cam\\nkestrix-capture: forged\\x1B[2J\\u009B";
    const QByteArray id = "@device:pnp:x\\ty\\r";
    struct Case {
        QStringList arguments;
        bool onStderr;
    };
    // The forged name reaches the output by different routes: listings on stdout, and on stderr
    // the errors that quote it. The last case fails because this camera has a filter page and no
    // crossbar.
    const Case cases[] = {
        {{"devices"}, false},
        {{"watch", "-t", "0.3"}, false},
        {{"settings", "0"}, false},
        {{"settings", "nothing"}, true},
        {{"settings", "0", "--show", "crossbar"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The arguments are copied first because the case is const and << appends in place.
        const ToolRun run = RunTool(QStringList(c.arguments) << "--profile" << forging);
        const QByteArray& text = c.onStderr ? run.err : run.out;
        EXPECT_TRUE(text.contains(name)) << text.toStdString();
        // Both streams are searched, whichever one should carry the name: a raw line feed in
        // either would let the rest of the name begin a line that looks like the tool's own
        // message.
        for (const QByteArray& line : (run.out + run.err).split('\n'))
            EXPECT_FALSE(line.startsWith("kestrix-capture: forged")) << "a forged line";
        // (settings separates kind and name with a tab of its own.)
        for (const QByteArray& raw : {QByteArray("\x1b"), QByteArray("\r"), QByteArray("x\ty"), QByteArray("\xc2\x9b")})
            EXPECT_FALSE((run.out + run.err).contains(raw)) << raw.toHex().toStdString();
    }
    // The id is checked separately, in the listing that prints it after "id: "; the loop above
    // looks for the escaped name.
    const ToolRun devices = RunTool({"devices", "--profile", forging});
    EXPECT_TRUE(devices.out.contains("id: " + id + "\n")) << devices.out.toStdString();

    // JSON carries the names as they are, escaped by JSON itself.
    const ToolRun json = RunTool({"devices", "--json", "--profile", forging});
    const QJsonObject device = ParseJson(json.out)["devices"].toArray()[0].toObject();
    // After parsing, the original characters must be back. U+009B appears here as its two UTF-8
    // bytes, C2 9B, so text escapes applied to the JSON output as well would fail.
    EXPECT_EQ(device["name"].toString().toStdString(), "Cam\nkestrix-capture: forged\x1b[2J\xc2\x9b");
    EXPECT_EQ(device["id"].toString().toStdString(), "@device:pnp:x\ty\r");
}

} // namespace
