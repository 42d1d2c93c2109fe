#pragma once

#include <QFile>
#include <QJsonObject>

#include <string>

namespace Kestrix {
namespace Capture {

// Where `record --progress` writes its JSON lines: stderr for "json", else the named file. A
// regular file that exists is replaced only with -y; a FIFO or a device (/dev/stdout, a pipe
// a script reads) is written as it is. Used on the command's thread only.
class ProgressReport {
public:
    // Throws RunError naming the file.
    ProgressReport(const std::string& destination, bool overwrite);

    // One line, flushed at once so that a reader sees it now. A reader that went away ends
    // the lines, not the recording.
    void Write(const QJsonObject& line);

private:
    QFile file;
    bool broken = false;
};

} // namespace Capture
} // namespace Kestrix
