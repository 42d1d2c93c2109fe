// The JSON Schemas in docs/schemas hold for what the tool really prints and reads.

#include "ToolProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace ToolTesting;

namespace {

// Every instance against the schema; prints each violation with its place. jsonschema is
// Debian's python3-jsonschema (scripts/setup.sh test).
const char* const VALIDATE = R"py(
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.Draft7Validator.check_schema(schema)
validator = jsonschema.Draft7Validator(schema)
bad = 0
for path in sys.argv[2:]:
    for error in validator.iter_errors(json.load(open(path))):
        print(path + ": /" + "/".join(map(str, error.absolute_path)) + ": " + error.message)
        bad += 1
sys.exit(1 if bad else 0)
)py";

// Builds on the source folder fixed at compile time, so the tests find schemas, examples and
// documents from whatever folder they are run in.
QString SourcePath(const QString& relative)
{
    return QString(KESTRIX_SOURCE_DIR) + "/" + relative;
}

// An exit code of 0 means no instance broke the schema, and -1 that python did not end normally.
// The report carries both output streams of the script, to be shown when an expectation fails.
struct Validation {
    int exitCode = -1;
    std::string report;
};

// Checks a whole list of files in one python run, which saves starting the interpreter for each.
// With -c, sys.argv[0] is "-c" itself, so the schema is argument 1 and the instances follow. An
// empty list passes, so callers have to make sure there is something to check.
Validation Validate(const QString& schema, const QStringList& instances)
{
    QProcess python;
    python.start("python3", QStringList{"-c", VALIDATE, SourcePath("docs/schemas/" + schema)} + instances);
    EXPECT_TRUE(python.waitForFinished(60000));
    // A python that died from a signal becomes -1, which neither ExpectValid nor ExpectInvalid
    // accepts.
    return {python.exitStatus() == QProcess::NormalExit ? python.exitCode() : -1,
        (python.readAllStandardOutput() + python.readAllStandardError()).toStdString()};
}

class ToolSchemas : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Stores the bytes unparsed, so the validator reads what the tool printed and not what Qt made
    // of it. The counter goes up before its use: the files are instance1.json, instance2.json and
    // so on, and none overwrites another within a test.
    QString Save(const QByteArray& content)
    {
        const QString path = dir.filePath(QString("instance%1.json").arg(++saved));
        WriteFile(path, content);
        return path;
    }

    // Lists the folder instead of naming files, so a new example profile is covered by the tests
    // without a change here.
    QStringList ExampleProfiles() const
    {
        QStringList paths;
        const QDir examples(SourcePath("examples/profiles"));
        for (const QString& file : examples.entryList({"*.json"}, QDir::Files))
            paths << examples.filePath(file);
        return paths;
    }

    void ExpectValid(const QString& schema, const QStringList& instances)
    {
        const Validation validation = Validate(schema, instances);
        EXPECT_EQ(validation.exitCode, 0) << validation.report;
    }

    // The schema is no blank cheque: a changed instance breaks it.
    void ExpectInvalid(const QString& schema, const QJsonObject& instance, const char* why)
    {
        // Exactly 1 is required, so a python that crashed does not count as a rejection.
        const Validation validation = Validate(schema, {Save(QJsonDocument(instance).toJson())});
        EXPECT_EQ(validation.exitCode, 1) << schema.toStdString() << " accepts " << why << "\n" << validation.report;
    }

    QTemporaryDir dir;
    int saved = 0;
};

TEST_F(ToolSchemas, DevicesOutputOfEveryMachineFitsItsSchema)
{
    QStringList outputs;
    QStringList machines = ExampleProfiles();
    // The empty entry stands for a run without --profile, which the loop turns into a call with no
    // such argument.
    machines << QString();
    for (const QString& machine : machines) {
        QStringList arguments{"devices", "--json"};
        if (!machine.isEmpty())
            arguments << "--profile" << machine;
        const ToolRun run = RunTool(arguments);
        // Fatal, because the output of a failed run would only add a confusing schema error later.
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        outputs << Save(run.out);
    }
    ExpectValid("devices.json", outputs);

    // Starts from real output that was just found valid, so the added key is the one thing the
    // schema can object to.
    QJsonObject devices = ParseJson(RunTool({"devices", "--json"}).out);
    QJsonArray list = devices["devices"].toArray();
    // Qt's JSON values are copies, so changing first alone leaves the document as it was. The
    // object has to be put back into the array, and the array into the document.
    QJsonObject first = list[0].toObject();
    first["frame_rates"] = "30/1";
    list[0] = first;
    devices["devices"] = list;
    ExpectInvalid("devices.json", devices, "a key no device has");
}

TEST_F(ToolSchemas, EveryWatchLineFitsItsSchema)
{
    const ToolRun run = RunTool({"watch", "--json", "-t", "8", "--profile", SourcePath("examples/profiles/hotplug.json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList lines;
    QSet<QString> events;
    for (const QByteArray& line : run.out.split('\n')) {
        // The newline after the last event leaves an empty piece in the split, which is not JSON.
        if (line.isEmpty())
            continue;
        lines << Save(line);
        events << ParseJson(line)["event"].toString();
    }
    // Equality of the sets asks for two things: each of the three kinds occurred in the run, so
    // the schema is tried on all of them, and no other kind did.
    EXPECT_EQ(events, QSet<QString>({"present", "found", "lost"}));
    ExpectValid("watch.json", lines);

    // The first line is one that already fits, so the new event name alone must break it.
    QJsonObject event = ParseJson(run.out.split('\n').front());
    event["event"] = "unplugged";
    ExpectInvalid("watch.json", event, "an event the tool never prints");
}

TEST_F(ToolSchemas, RecordSummariesFitTheirSchemaHoweverTheRecordingEnds)
{
    // A camera that stops delivering at 0.8 s and is unplugged at 1 s.
    const QString unplugged = Save(R"({"devices": [{"category": "video", "friendlyName": "Loose Cam",
        "displayName": "@device:pnp:loose", "pins": [{"name": "Capture", "mediaTypes": ["video"],
        "streamConfig": {"capabilities": [{"width": 320, "height": 240}]}}], "input": {"endAfter": 0.8}}],
        "events": [{"at": 1.0, "remove": "@device:pnp:loose"}]})");
    // A camera whose first frame comes long after the session gave up on it.
    const QString lateCamera = Save(R"({"devices": [{"category": "video", "friendlyName": "Late Cam",
        "displayName": "@device:pnp:late", "pins": [{"name": "Capture", "mediaTypes": ["video"],
        "streamConfig": {"capabilities": [{"width": 320, "height": 240}]}}], "input": {"firstFrameLate": 60}},
        {"category": "audio", "friendlyName": "Mic", "displayName": "@device:cm:mic", "pins": [{"name": "Capture",
        "mediaTypes": ["audio"], "streamConfig": {"capabilities": [{"channels": 1, "sampleRate": 48000}]}}]}]})");
    const QString laptop = SourcePath("examples/profiles/laptop.json");
    // The arguments are added to a common start of record, -o and --json, so a case holds only
    // what sets it apart.
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* ended;
        // An existing file at the output's name, which a bad end keeps (kept_as).
        bool existing = false;
    };
    // The exit code and the end reason are checked separately: the late camera is expected to give
    // 1 together with "completed". The unplugged camera runs twice, without and with a file
    // already at the output's name, because only the second may add kept_as to the summary.
    const Case cases[] = {
        {{"--profile", laptop, "--video-format", "320x240", "-t", "1"}, 0, "completed"},
        {{"--profile", laptop, "--no-audio", "-t", "0.5"}, 0, "completed"},
        {{"--profile", laptop, "--no-video", "-t", "0.5"}, 0, "completed"},
        {{"--profile", unplugged, "--no-audio", "-t", "4"}, 1, "device lost"},
        {{"--profile", unplugged, "--no-audio", "-t", "4", "-y"}, 1, "device lost", true},
        {{"--profile", lateCamera, "-t", "0.5"}, 1, "completed"},
    };
    // The summary's end reason and written counts come with the recording half of the tool
    // (branch wip/i14b); before it is merged there is nothing of this schema to check.
    const ToolRun probe = RunTool({"record", "-o", dir.filePath("probe.mkv"), "--json", "--profile", laptop, "--no-audio", "-t", "0.5"});
    // A failed probe run must stop the test here. Its output would lack "ended" too, and the test
    // would be skipped instead of failing.
    ASSERT_EQ(probe.exitCode, 0) << probe.err.toStdString();
    if (!ParseJson(probe.out).contains("ended"))
        GTEST_SKIP() << "this build's record summary has no \"ended\" yet";

    QStringList summaries;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The number grows with each summary saved: take0.mkv, take1.mkv and so on. No case finds
        // the file of an earlier one, so a file exists beforehand only where the case asks for it.
        const QString output = dir.filePath(QString("take%1.mkv").arg(summaries.size()));
        if (c.existing)
            WriteFile(output, "kept");
        const ToolRun run = RunTool(QStringList{"record", "-o", output, "--json"} + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_EQ(ParseJson(run.out)["ended"].toString().toStdString(), c.ended);
        // Compares two truth values, so kept_as must be there when a file existed and must be
        // absent when none did.
        EXPECT_EQ(ParseJson(run.out).contains("kept_as"), c.existing);
        summaries << Save(run.out);
    }
    ExpectValid("record.json", summaries);

    // Reuses the output of the probe run, a completed recording, and changes its end reason alone.
    QJsonObject summary = ParseJson(probe.out);
    summary["ended"] = "finished";
    ExpectInvalid("record.json", summary, "an end the tool never reports");
}

TEST_F(ToolSchemas, FailuresWithJsonFitTheErrorSchema)
{
    const QString missing = dir.filePath("missing.json");
    // Two runs fail at reading the profile and two at choosing the device or format, so both kinds
    // of failure are held to the same error object.
    const QStringList cases[] = {
        {"devices", "--json", "--profile", missing},
        {"watch", "--json", "--profile", missing},
        {"record", "-o", dir.filePath("x.mkv"), "--json", "--video", "Nope"},
        {"record", "-o", dir.filePath("x.mkv"), "--json", "--video-format", "7x7"},
    };
    QStringList failures;
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        // With --json a failure is reported on standard output, where a caller would look for the
        // result.
        failures << Save(run.out);
    }
    ExpectValid("error.json", failures);
    // An error must stand alone: the schema has to reject an object that also carries a list of
    // devices.
    ExpectInvalid("error.json", QJsonObject{{"error", "x"}, {"devices", QJsonArray()}}, "a failure with output");
}

// --progress writes one object per line, into a file or on stderr, the end last; an existing
// file is replaced only with -y.
TEST_F(ToolSchemas, ProgressLinesFitTheirSchemaAndEndWithTheReason)
{
    const QString laptop = SourcePath("examples/profiles/laptop.json");
    const QString lines = dir.filePath("progress.jsonl");
    // --progress takes a file name here and the word json in the next run, which sends the lines
    // to standard error instead.
    const ToolRun toFile = RunTool({"record", "-o", dir.filePath("p1.mkv"), "-t", "1.5", "--video-format", "320x240",
        "--progress", lines, "--profile", laptop});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err.toStdString();
    const ToolRun onStderr = RunTool({"record", "-o", dir.filePath("p2.mkv"), "-t", "1", "--no-video", "--progress",
        "json", "--profile", laptop});
    ASSERT_EQ(onStderr.exitCode, 0) << onStderr.err.toStdString();
    QFile file(lines);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Both texts pass the same checks. For the second run this covers all of standard error, so a
    // human-readable line among the progress lines would fail as well.
    for (const QByteArray& text : {file.readAll(), onStderr.err}) {
        QList<QByteArray> each = text.split('\n');
        // Splitting "a\nb\n" gives "a", "b" and an empty piece. Taking that piece off proves the
        // text ended with a newline and leaves just the lines.
        ASSERT_EQ(each.takeLast(), QByteArray()) << "every line ends";
        // Two is the least that can hold both a line that goes on and the one that ends; this also
        // makes front() and back() below valid.
        ASSERT_GE(each.size(), 2) << text.toStdString();
        QStringList instances;
        double seconds = 0;
        for (const QByteArray& line : each) {
            const QJsonObject object = ParseJson(line);
            // The time may stand still between two lines but must not go back.
            EXPECT_GE(object["seconds"].toDouble(), seconds);
            seconds = object["seconds"].toDouble();
            instances << Save(line);
        }
        EXPECT_EQ(ParseJson(each.front())["progress"], "continue");
        EXPECT_EQ(ParseJson(each.back())["progress"], "end");
        EXPECT_EQ(ParseJson(each.back())["ended"], "completed");
        ExpectValid("progress.json", instances);
    }
    // The first line says "continue", as checked above, so adding an end reason makes it
    // contradict itself.
    QJsonObject line = ParseJson(onStderr.err.split('\n').front());
    line["ended"] = "completed";
    ExpectInvalid("progress.json", line, "an end reason on a line that goes on");

    // Replaces the progress of the first run with text that must survive, since the next run names
    // the same file without -y.
    WriteFile(lines, "a file of the user's\n");
    const ToolRun refused = RunTool({"record", "-o", dir.filePath("p3.mkv"), "-t", "1", "--no-video", "--progress",
        lines, "--profile", laptop});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("the progress file exists (-y replaces it)")) << refused.err.toStdString();
    // The progress file has to be checked before the recording starts, or a recording would be
    // left behind by a refused run.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("p3.mkv")));
    QFile kept(lines);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "a file of the user's\n");
}

// The example machines, the built-in one and the complete profile of docs/device-profile.md.
TEST_F(ToolSchemas, ProfilesTheToolReadsFitTheProfileSchema)
{
    QStringList profiles = ExampleProfiles();
    const ToolRun builtIn = RunTool({"profile"});
    ASSERT_EQ(builtIn.exitCode, 0);
    profiles << Save(builtIn.out);

    QFile documentation(SourcePath("docs/device-profile.md"));
    ASSERT_TRUE(documentation.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(documentation.readAll());
    // The lazy group stops at the first closing fence after the heading, so later code blocks stay
    // out, and the option lets the dot cross line ends. Renaming the heading, or putting text
    // between it and the block, makes the match fail.
    const QRegularExpressionMatch complete =
        QRegularExpression("## A complete profile\\s*```json\\n(.*?)```", QRegularExpression::DotMatchesEverythingOption).match(text);
    ASSERT_TRUE(complete.hasMatch());
    const QString documented = Save(complete.captured(1).toUtf8());
    profiles << documented;
    // Each is one the tool loads, too.
    EXPECT_EQ(RunTool({"devices", "--profile", documented}).exitCode, 0);
    ExpectValid("device-profile.json", profiles);

    QJsonObject profile = ParseJson(builtIn.out);
    QJsonArray devices = profile["devices"].toArray();
    // The device is valid apart from the added key, which differs from friendlyName in one
    // letter's case. As above, the changed copies are written back from the inside out.
    QJsonObject camera = devices[0].toObject();
    camera["friendlyname"] = "a misspelt key";
    devices[0] = camera;
    profile["devices"] = devices;
    ExpectInvalid("device-profile.json", profile, "a key the reader refuses");
}

// The README's examples are real runs; they must still fit what the tool prints.
TEST_F(ToolSchemas, TheReadmeExamplesFitTheSchemas)
{
    QFile readmeFile(SourcePath("README.md"));
    ASSERT_TRUE(readmeFile.open(QIODevice::ReadOnly));
    const QString readme = QString::fromUtf8(readmeFile.readAll());
    // Finds the first code block after a level-four heading that consists of the command in
    // backticks, skipping the prose between them. The heading goes into the pattern unescaped, so
    // it must not contain characters special to regular expressions. Without a match it returns an
    // empty text, which is not valid JSON.
    auto block = [&readme](const char* heading) {
        const QRegularExpression form(QString("#### `") + heading + "`.*?```[a-z]*\\n(.*?)```",
            QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = form.match(readme);
        EXPECT_TRUE(match.hasMatch()) << heading;
        return match.captured(1).toUtf8();
    };
    ExpectValid("devices.json", {Save(block("devices --json"))});
    ExpectValid("record.json", {Save(block("record --json"))});
    QStringList lines;
    for (const QByteArray& line : block("watch --json").split('\n')) {
        if (!line.isEmpty())
            lines << Save(line);
    }
    // Validating an empty list succeeds, so without this check an empty block would pass
    // unnoticed.
    ASSERT_FALSE(lines.isEmpty());
    ExpectValid("watch.json", lines);
    // This block also holds one object per line, so it is split and saved line by line; the block
    // as a whole is not a single JSON document.
    QStringList progress;
    for (const QByteArray& line : block("record --progress").split('\n')) {
        if (!line.isEmpty())
            progress << Save(line);
    }
    ASSERT_FALSE(progress.isEmpty());
    ExpectValid("progress.json", progress);
}

} // namespace
