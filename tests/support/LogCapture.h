#pragma once

#include <glog/logging.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace Quenda {
namespace TestSupport {

// Catches the plug-in's log lines while it lives. Sets the verbosity it is given and restores
// the previous one afterwards. glog hands a sink only a line's severity, not its verbose level:
// a test that cares for the level captures at it (the line is there) and one below it (it is not).
class LogCapture : public google::LogSink {
public:
    struct Line {
        google::LogSeverity severity;
        std::string text;
    };

    explicit LogCapture(int verbosity = 0);
    ~LogCapture() override;

    void send(google::LogSeverity severity, const char* fullFilename, const char* baseFilename,
        int line, const struct ::tm* tmTime, const char* message, size_t messageLen) override;

    std::vector<Line> Lines() const;
    std::vector<std::string> Texts() const;
    bool Contains(const std::string& text) const;
    // Waits until a line with that text has been caught (false when the limit passed first).
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit) const;
    void Clear();

private:
    int previousVerbosity;
    mutable std::mutex mutex;
    mutable std::condition_variable added;
    std::vector<Line> lines;
};

} // namespace TestSupport
} // namespace Quenda
