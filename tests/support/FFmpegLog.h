#pragma once

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <string>

namespace Quenda {
namespace TestSupport {

// FFmpeg's own log lines at maxLevel or more severe (AV_LOG_ERROR, AV_LOG_WARNING, ...), caught while it
// lives; the default callback is back afterwards. av_log has one process-wide callback, so one
// lives at a time. FFmpeg calls the callback on whatever thread logs (the capture input's own
// among them); the readers may run on any thread.
class FFmpegLog {
public:
    explicit FFmpegLog(int maxLevel)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            text.clear();
        }
        level = maxLevel;
        av_log_set_callback(&FFmpegLog::Callback);
    }
    ~FFmpegLog() { av_log_set_callback(av_log_default_callback); }
    FFmpegLog(const FFmpegLog&) = delete;
    FFmpegLog& operator=(const FFmpegLog&) = delete;

    static std::string Text()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return text;
    }

    // The first line holding what, "" when none.
    static std::string LineWith(const std::string& what)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const std::string::size_type at = text.find(what);
        if (at == std::string::npos)
            return "";
        const std::string::size_type begin = text.rfind('\n', at);
        const std::string::size_type end = text.find('\n', at);
        return text.substr(begin == std::string::npos ? 0 : begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
    }

    // Waits until words have been logged (false when the limit passed first).
    static bool WaitFor(const std::string& words, std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return text.find(words) != std::string::npos; });
    }

private:
    static void Callback(void* object, int lineLevel, const char* format, va_list arguments)
    {
        if (lineLevel > level)
            return;
        char line[1024];
        int prefix = 0;
        av_log_format_line(object, lineLevel, format, arguments, line, sizeof(line), &prefix);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            text += line;
        }
        changed.notify_all();
    }

    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline std::string text;
    static inline std::atomic<int> level{AV_LOG_INFO};
};

} // namespace TestSupport
} // namespace Quenda
