#pragma once

#include <glog/logging.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Quenda {
namespace TestSupport {

// Catches the plug-in's log lines while it lives. Sets the verbosity it is given and restores
// the previous one afterwards.
//
// Each line keeps its verbose level, so that a test can tell a level-30 line from a level-20 one
// although a capture at 30 takes both: glog hands a sink only the severity, so the level is read
// from the logging statement in the source (VLOG(n) gives n, LOG(...) gives 0), which the line's
// file and line number name.
class LogCapture : public google::LogSink {
public:
    static constexpr int kUnknownLevel = -1;

    struct Line {
        google::LogSeverity severity;
        std::string text;
        int level = 0;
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
    // The level of the first line with that text; kUnknownLevel when there is none.
    int LevelOf(const std::string& text) const;
    void Clear();

    // The verbose level of the logging statement at file:line (kUnknownLevel when the source
    // cannot be read or the line holds no logging statement).
    static int SourceLevel(const std::string& file, int line);

private:
    int previousVerbosity;
    mutable std::mutex mutex;
    mutable std::condition_variable added;
    std::vector<Line> lines;
};

} // namespace TestSupport
} // namespace Quenda
