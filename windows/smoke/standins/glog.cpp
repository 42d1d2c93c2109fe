// Stand-in for the part of glog the plug-in calls: every message is written to stderr as one
// line in glog's own prefix format ("W1224 10:11:12.123456 file:line] text"); verbosity comes
// from GLOG_v as with the real library. Compiled against glog's own headers.
#include <glog/logging.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

namespace {

google::int32 InitialVerbosity()
{
    const char* text = std::getenv("GLOG_v");
    return text ? static_cast<google::int32>(std::atoi(text)) : 0;
}

} // namespace

namespace fLI {
GLOG_EXPORT google::int32 FLAGS_v = InitialVerbosity();
}

namespace google {

struct LogMessage::LogMessageData {
    std::ostringstream stream;
    const char* file = "";
    int line = 0;
    LogSeverity severity = GLOG_INFO;
};

LogMessageTime::LogMessageTime() : time_struct_(), timestamp_(0), usecs_(0), gmtoffset_(0) {}

LogMessage::LogMessage(const char* file, int line) : LogMessage(file, line, GLOG_INFO) {}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : allocated_(new LogMessageData), data_(allocated_)
{
    const char* slash = std::strrchr(file, '/');
    const char* backslash = std::strrchr(file, '\\');
    data_->file = backslash > slash ? backslash + 1 : slash ? slash + 1 : file;
    data_->line = line;
    data_->severity = severity;
}

LogMessage::~LogMessage()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    static const char letters[] = "IWEF";
    const int index = data_->severity >= 0 && data_->severity < 4 ? data_->severity : 0;
    std::fprintf(stderr, "%c%02d%02d %02d:%02d:%02d.%06d %lu %s:%d] %s\n", letters[index], now.wMonth, now.wDay,
        now.wHour, now.wMinute, now.wSecond, now.wMilliseconds * 1000, GetCurrentThreadId(), data_->file,
        data_->line, data_->stream.str().c_str());
    std::fflush(stderr);
    delete allocated_;
}

std::ostream& LogMessage::stream()
{
    return data_->stream;
}

bool InitVLOG3__(SiteFlag*, int32* site_default, const char*, int32 verbose_level)
{
    return *site_default >= verbose_level;
}

} // namespace google
