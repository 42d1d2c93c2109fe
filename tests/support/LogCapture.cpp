/*
 * Collects glog messages in memory for as long as the object lives. The threads that log enter
 * through send, the test reads from its own thread, and one mutex guards the list between them.
 */
#include "LogCapture.h"

#include <algorithm>

namespace Quenda {
namespace TestSupport {
LogCapture::LogCapture(int verbosity) : previousVerbosity(FLAGS_v)
{
    FLAGS_v = verbosity;
    google::AddLogSink(this);
}

LogCapture::~LogCapture()
{
    google::RemoveLogSink(this);
    FLAGS_v = previousVerbosity;
}

void LogCapture::send(google::LogSeverity severity, const char*, const char*, int, const struct ::tm*,
    const char* message, size_t messageLen)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The length bounds the copy: glog does not promise a terminating zero after the message.
    lines.push_back({severity, std::string(message, messageLen)});
    added.notify_all();
}

bool LogCapture::WaitFor(const std::string& text, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is tested before the first wait, so a line caught earlier returns true at
    // once.
    return added.wait_for(lock, limit, [&] {
        return std::any_of(lines.begin(), lines.end(), [&](const Line& line) { return line.text == text; });
    });
}

std::vector<LogCapture::Line> LogCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
}

std::vector<std::string> LogCapture::Texts() const
{
    std::vector<std::string> texts;
    // Lines() returns a copy, so no lock is held here.
    for (const Line& line : Lines())
        texts.push_back(line.text);
    return texts;
}

bool LogCapture::Contains(const std::string& text) const
{
    const auto texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    lines.clear();
}

} // namespace TestSupport
} // namespace Quenda
