#pragma once

#include <glog/logging.h>

#include <functional>
#include <string>
#include <utility>

namespace Quenda {
namespace TestSupport {

// Runs an action on the thread that writes a log line with the given text, before that thread
// goes on: a test's way into the window right after a line. The action runs inside glog, under
// its lock, so no other thread must write a line until it returns (set the verbosity so that the
// threads it waits for write none), or the action waits in vain.
class OnLogLine : public google::LogSink {
public:
    OnLogLine(std::string text, std::function<void()> action)
        : text(std::move(text))
        , action(std::move(action))
    {
        google::AddLogSink(this);
    }
    ~OnLogLine() override { google::RemoveLogSink(this); }
    OnLogLine(const OnLogLine&) = delete;
    OnLogLine& operator=(const OnLogLine&) = delete;

    void send(google::LogSeverity, const char*, const char*, int, const struct ::tm*, const char* message,
        size_t messageLen) override
    {
        if (std::string(message, messageLen) == text)
            action();
    }

private:
    const std::string text;
    const std::function<void()> action;
};

} // namespace TestSupport
} // namespace Quenda
