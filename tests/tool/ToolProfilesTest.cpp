// Which machine the tool emulates: --profile, then KESTRIX_DEVICE_PROFILE, then the built-in one;
// the built-in profile printed to start from; the example machines.

#include "ToolProcess.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace ToolTesting;

namespace {

// Starts the tool with a profile named by option, by environment variable or not at all, and tells
// from the listed devices or the error line which one it used. MachineWith builds one-camera
// profiles that differ in name and id, Write saves them in the test's folder, and DeviceNames
// reduces a run's JSON to names that can be compared. Further tests feed the printed built-in
// profile back to the tool, check where --from-system is refused, and run the README's command for
// each example machine.
QJsonObject MachineWith(const char* name, const char* id)
{
    return {{"devices", QJsonArray{QJsonObject{{"category", "video"}, {"friendlyName", name}, {"displayName", id},
        {"pins", QJsonArray{QJsonObject{{"name", "Capture"}, {"mediaTypes", QJsonArray{"video"}},
            {"streamConfig", QJsonObject{{"capabilities", QJsonArray{QJsonObject{{"width", 160}, {"height", 120}}}}}}}}}}}}};
}

// Names keep the order of the output, so comparing lists also checks the order and number of
// devices.
QStringList DeviceNames(const ToolRun& run)
{
    QStringList names;
    for (const auto& device : ParseJson(run.out)["devices"].toArray())
        names << device.toObject()["name"].toString();
    return names;
}

class ToolProfiles : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Returns the path so that a call can stand directly in an argument list. A failed write marks
    // the test as failed but still returns the path, because the ASSERT in WriteFile leaves only
    // that function.
    QString Write(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        WriteFile(path, content);
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(ToolProfiles, TheProfileOptionComesFirstThenTheVariableThenTheBuiltInMachine)
{
    const QString a = Write("a.json", QJsonDocument(MachineWith("Camera A", "@device:pnp:a")).toJson());
    const QString b = Write("b.json", QJsonDocument(MachineWith("Camera B", "@device:pnp:b")).toJson());
    // Well-formed JSON with a category that is refused, so the error must come from checking the
    // content and name the place, devices[0].category.
    const QString bad = Write("bad.json", R"({"devices": [{"category": "webcam"}]})");
    // As Notepad saves it: UTF-8 with a byte-order mark.
    const QString marked = Write("marked.json", "\xEF\xBB\xBF" + QJsonDocument(MachineWith("Camera M", "@device:pnp:m")).toJson());
    struct Case {
        const char* what;
        // nullopt leaves the variable unset, while QString() sets it to an empty text; both must
        // lead to the built-in machine.
        std::optional<QString> variable;
        QStringList arguments;
        int exitCode;
        // Compared only when exitCode is 0; error is compared only when it is not.
        QStringList names;
        QString error;
    };
    // The mixed cases show that the losing source does no harm and that the winning one has no
    // fallback: a good option succeeds silently over a bad variable, and a bad option fails
    // although the variable names a good file.
    const Case cases[] = {
        {"neither", std::nullopt, {}, 0, {"USB2.0 HD UVC WebCam", "Microphone (USB Audio Device)"}, ""},
        {"an empty variable", QString(), {}, 0, {"USB2.0 HD UVC WebCam", "Microphone (USB Audio Device)"}, ""},
        {"the variable", a, {}, 0, {"Camera A"}, ""},
        {"both", a, {"--profile", b}, 0, {"Camera B"}, ""},
        {"a bad option over a good variable", a, {"--profile", bad}, 1, {}, bad + ": devices[0].category"},
        {"a good option over a bad variable", bad, {"--profile", b}, 0, {"Camera B"}, ""},
        {"a bad variable", bad, {}, 1, {}, bad + ": devices[0].category"},
        {"a byte-order mark in the variable's file", marked, {}, 0, {"Camera M"}, ""},
        {"a byte-order mark in the option's file", a, {"--profile", marked}, 0, {"Camera M"}, ""},
        {"a missing file in the variable", dir.filePath("gone.json"), {}, 1, {}, dir.filePath("gone.json") + ": cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // RunTool takes this as the tool's whole environment, so it starts from a copy of the
        // test's own and changes one variable.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A value set in the shell that started the tests would otherwise decide the cases that
        // expect none.
        environment.remove("KESTRIX_DEVICE_PROFILE");
        if (c.variable)
            environment.insert("KESTRIX_DEVICE_PROFILE", *c.variable);
        const ToolRun run = RunTool(QStringList{"devices", "--json"} + c.arguments, environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        if (c.exitCode == 0) {
            EXPECT_EQ(DeviceNames(run), c.names);
            EXPECT_EQ(run.err.toStdString(), "");
        } else {
            // One line, from the tool, however the profile was named.
            EXPECT_TRUE(run.err.startsWith(("kestrix-capture: " + c.error).toUtf8())) << run.err.toStdString();
            EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        }
    }
}

TEST_F(ToolProfiles, TheBuiltInProfileIsPrintedToStartFrom)
{
    const ToolRun printed = RunTool({"profile"});
    ASSERT_EQ(printed.exitCode, 0) << printed.err.toStdString();
    // Saved byte for byte, so anything printed besides the profile would end up in the file and
    // spoil it.
    const QString copy = Write("start.json", printed.out);
    const ToolRun fromCopy = RunTool({"devices", "--json", "--profile", copy});
    const ToolRun builtIn = RunTool({"devices", "--json"});
    ASSERT_EQ(fromCopy.exitCode, 0) << fromCopy.err.toStdString();
    // Comparing the raw output covers every listed detail, not just the device names.
    EXPECT_EQ(fromCopy.out, builtIn.out);
    // The copy after an editor on Windows saved it again.
    const ToolRun fromSaved = RunTool({"devices", "--json", "--profile", Write("saved.json", "\xEF\xBB\xBF" + printed.out)});
    ASSERT_EQ(fromSaved.exitCode, 0) << fromSaved.err.toStdString();
    EXPECT_EQ(fromSaved.out, builtIn.out);
}

// The machine's own devices are Windows': here the tool says so, and the option belongs to
// 'profile' alone.
TEST_F(ToolProfiles, FromSystemIsRefusedOffWindowsAndElsewhereThanProfile)
{
    const ToolRun here = RunTool({"profile", "--from-system"});
    EXPECT_EQ(here.exitCode, 1);
    // Nothing may reach stdout, or a user redirecting it to a file would take the result for a
    // profile.
    EXPECT_TRUE(here.out.isEmpty()) << here.out.toStdString();
    EXPECT_TRUE(here.err.startsWith("kestrix-capture: profile --from-system writes a Windows machine's DirectShow devices"))
        << here.err.toStdString();
    EXPECT_EQ(here.err.count('\n'), 1) << here.err.toStdString();
    const ToolRun elsewhere = RunTool({"devices", "--from-system"});
    // 2 marks a usage error, as the option does not belong to this command; above, the command
    // line was valid and the run itself failed with 1.
    EXPECT_EQ(elsewhere.exitCode, 2);
    EXPECT_TRUE(elsewhere.err.contains("--from-system does not apply to 'devices'")) << elsewhere.err.toStdString();
}

// Each machine of examples/profiles loads and is named in the README with a command to try it,
// which works as written there.
TEST_F(ToolProfiles, TheExampleMachinesLoadAndTheReadmeCommandsForThemWork)
{
    QFile readmeFile(QString(KESTRIX_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(readmeFile.open(QIODevice::ReadOnly));
    const QString readme = QString::fromUtf8(readmeFile.readAll());
    const QDir examples(QString(KESTRIX_SOURCE_DIR) + "/examples/profiles");
    const QStringList files = examples.entryList({"*.json"}, QDir::Files);
    // Without a minimum, an empty or moved folder would let the loop pass without checking
    // anything. A new example needs no change here, only its command in the README.
    ASSERT_GE(files.size(), 4);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QString path = examples.filePath(file);
        const ToolRun devices = RunTool({"devices", "--json", "--profile", path});
        ASSERT_EQ(devices.exitCode, 0) << devices.err.toStdString();
        EXPECT_FALSE(ParseJson(devices.out)["devices"].toArray().isEmpty());

        // Captures what follows the tool's name inside one pair of backticks, for example "devices
        // --profile examples/profiles/x.json". The profile must come last in the command, and the
        // file name is escaped so that its dot matches only a dot.
        const QRegularExpressionMatch command =
            QRegularExpression("`kestrix-capture ([^`]*--profile examples/profiles/" + QRegularExpression::escape(file) + ")`")
                .match(readme);
        ASSERT_TRUE(command.hasMatch()) << "no command in README";
        // Splitting at spaces knows no shell quoting, so a README command cannot hold a quoted
        // argument with spaces.
        QStringList arguments = command.captured(1).split(' ', Qt::SkipEmptyParts);
        // The command runs in another folder, where the relative path would not be found.
        // Replacing it after the split keeps a source path with spaces in one argument.
        arguments.replaceInStrings("examples/profiles/" + file, path);
        // Run from a folder of its own, where the command's output lands.
        QTemporaryDir workingDir;
        // Started directly because RunTool has no way to set the working directory.
        QProcess process;
        process.setWorkingDirectory(workingDir.path());
        process.start(KESTRIX_CAPTURE_PATH, arguments);
        // The exit code means something only once the process has ended, hence ASSERT.
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        EXPECT_FALSE(process.readAllStandardOutput().isEmpty());
    }
}

} // namespace
