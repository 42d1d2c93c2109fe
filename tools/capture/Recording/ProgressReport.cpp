/*
 * Sends progress as compact JSON lines to stderr or to a named file. The constructor settles the
 * destination and throws if it cannot be opened; after that a failed write only silences the
 * report.
 */
#include "Recording/ProgressReport.h"

#include "CommandLine/ToolError.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <cstdio>

namespace Kestrix {
namespace Capture {

ProgressReport::ProgressReport(const std::string& destination, bool overwrite)
{
    if (destination == "json") {
        if (!file.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw RunError("cannot write the progress to stderr");
        return;
    }
    const QString path = QString::fromStdString(destination);
    const QFileInfo info(path);
    file.setFileName(path);
    // A missing path gets NewOnly, so a file that appears after the check fails the open instead
    // of being overwritten. A FIFO or device gets neither extra flag.
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    if (!info.exists())
        mode |= QIODevice::NewOnly;
    else if (info.isFile() && !overwrite)
        throw RunError(destination + ": the progress file exists (-y replaces it)");
    else if (info.isFile())
        mode |= QIODevice::Truncate;
    if (!file.open(mode))
        throw RunError(destination + ": cannot write the progress there: " + file.errorString().toStdString());
}

void ProgressReport::Write(const QJsonObject& line)
{
    if (broken)
        return;
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n";
    // A short write counts as failure too.
    if (file.write(text) != text.size() || !file.flush())
        broken = true;
}

} // namespace Capture
} // namespace Kestrix
