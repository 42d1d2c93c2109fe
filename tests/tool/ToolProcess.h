#pragma once

// kestrix-capture run as a user runs it, for the tool's tests.

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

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

} // namespace ToolTesting
