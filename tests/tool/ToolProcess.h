#pragma once

// kestrix-capture run as a user runs it, for the tool's tests.

#include "RateFraction.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

namespace ToolTesting {

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// A run that does not end within its bound fails the test. environment: the tool's whole
// environment (the test's own when left empty).
inline ToolRun RunTool(const QStringList& arguments, const QProcessEnvironment& environment = {}, int timeoutMs = 60000)
{
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(KESTRIX_CAPTURE_PATH, arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    const bool finished = process.waitForFinished(timeoutMs);
    EXPECT_TRUE(finished) << "kestrix-capture " << arguments.join(' ').toStdString() << " did not end";
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
        process.readAllStandardError()};
}

// ffprobe's JSON view of a file, with the options given before it (the sections to show); a probe
// that does not end within its bound fails the test.
inline QJsonObject Probe(const QString& file, const QStringList& options, int timeoutMs = 60000)
{
    QProcess probe;
    probe.start("ffprobe", QStringList{"-v", "error"} + options + QStringList{"-of", "json", file});
    const bool finished = probe.waitForFinished(timeoutMs);
    EXPECT_TRUE(finished) << "ffprobe on " << file.toStdString() << " did not end";
    if (!finished) {
        probe.kill();
        probe.waitForFinished();
    }
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

// Sends a signal to the tool while it runs. A process that has ended has no id any more, and
// kill(0, ...) would signal this test's whole process group, ctest with it.
inline void Signal(const QProcess& process, int signal)
{
    const auto pid = static_cast<pid_t>(process.processId());
    ASSERT_GT(pid, 0) << "the tool is no longer running";
    ::kill(pid, signal);
}

inline QJsonObject ParseJson(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    return document.object();
}

inline void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// A machine of one camera (YUY2 320x240 at 30 fps) and one microphone (48 kHz, 16 bits), named
// "<name> Camera" and "<name> Microphone" with monikers of the name in lower case, as a profile.
inline QByteArray CameraAndMicrophone(const QString& name, int channels = 1)
{
    return QString(R"json({ "devices": [
  { "category": "video", "friendlyName": "%1 Camera", "displayName": "@device:pnp:%2-cam",
    "pins": [ { "name": "Capture", "id": "0", "category": "capture", "mediaTypes": ["video"],
      "streamConfig": { "capabilities": [
        { "subtype": "YUY2", "width": 320, "height": 240, "minFrameInterval": 333333, "maxFrameInterval": 333333 } ] } } ] },
  { "category": "audio", "friendlyName": "%1 Microphone", "displayName": "@device:cm:%2-mic",
    "pins": [ { "name": "Capture", "id": "0", "category": "capture", "mediaTypes": ["audio"],
      "streamConfig": { "capabilities": [ { "channels": %3, "sampleRate": 48000, "bitsPerSample": 16 } ] } } ] } ] })json")
        .arg(name, name.toLower())
        .arg(channels)
        .toUtf8();
}

// A test's own folder, with the machine profile the tool runs on saved in it.
class ToolFixture : public testing::Test {
protected:
    // A folder that cannot be made fails the test before its body runs.
    void SaveProfile(const QString& name, const QByteArray& content)
    {
        ASSERT_TRUE(dir.isValid());
        profile = dir.filePath(name);
        WriteFile(profile, content);
    }

    QTemporaryDir dir;
    QString profile;
};

} // namespace ToolTesting
