#pragma once

#include <glog/logging.h>

#include <mutex>
#include <string>
#include <vector>

namespace Quenda {
namespace TestSupport {

// Catches the plug-in's log lines while it lives. Sets the verbosity it is given and restores
// the previous one afterwards.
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
    void Clear();

private:
    int previousVerbosity;
    mutable std::mutex mutex;
    std::vector<Line> lines;
};

} // namespace TestSupport
} // namespace Quenda
