#include "LogCapture.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <cstdlib>

namespace Quenda {
namespace TestSupport {
namespace {

// The compiler's file name may be relative to the build folder (ccache rewrites the paths under
// its base folder): what follows the leading "../" and "./" is taken from the source tree.
std::string SourcePath(const std::string& file)
{
    if (!file.empty() && file.front() == '/')
        return file;
    std::string rest = file;
    while (rest.rfind("../", 0) == 0 || rest.rfind("./", 0) == 0)
        rest.erase(0, rest.find('/') + 1);
    return std::string(KESTRIX_SOURCE_DIR) + "/" + rest;
}

bool IsIdentifier(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Where "name(" (spaces allowed before the parenthesis) starts in text as a whole word.
std::size_t MacroAt(const std::string& text, const std::string& name)
{
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        if (at > 0 && IsIdentifier(text[at - 1]))
            continue;
        std::size_t next = at + name.size();
        while (next < text.size() && text[next] == ' ')
            ++next;
        if (next < text.size() && text[next] == '(')
            return at;
    }
    return std::string::npos;
}

// The argument of "name(argument)" in text, trimmed; "" when there is none.
std::string MacroArgument(const std::string& text, const std::string& name)
{
    const std::size_t at = MacroAt(text, name);
    if (at == std::string::npos)
        return std::string();
    const std::size_t open = text.find('(', at);
    const std::size_t close = text.find(')', open);
    if (close == std::string::npos)
        return std::string();
    std::string argument = text.substr(open + 1, close - open - 1);
    argument.erase(0, argument.find_first_not_of(' '));
    argument.erase(argument.find_last_not_of(' ') + 1);
    return argument;
}

// The value of "name = N" or "name{N}" in text; -1 when text does not define name.
int ConstantValue(const std::string& text, const std::string& name)
{
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if ((at > 0 && IsIdentifier(text[at - 1])) || (end < text.size() && IsIdentifier(text[end])))
            continue;
        std::size_t next = end;
        while (next < text.size() && text[next] == ' ')
            ++next;
        if (next >= text.size() || (text[next] != '=' && text[next] != '{'))
            continue;
        ++next;
        while (next < text.size() && text[next] == ' ')
            ++next;
        if (next < text.size() && std::isdigit(static_cast<unsigned char>(text[next])))
            return std::atoi(text.c_str() + next);
    }
    return -1;
}

std::mutex sourceMutex;
std::map<std::pair<std::string, int>, int> sourceLevels;

} // namespace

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

int LogCapture::SourceLevel(const std::string& file, int line)
{
    const std::lock_guard<std::mutex> lock(sourceMutex);
    const auto key = std::make_pair(file, line);
    const auto known = sourceLevels.find(key);
    if (known != sourceLevels.end())
        return known->second;
    std::vector<std::string> source;
    {
        std::ifstream in(SourcePath(file));
        for (std::string text; std::getline(in, text);)
            source.push_back(text);
    }
    int level = kUnknownLevel;
    if (line >= 1 && std::size_t(line) <= source.size()) {
        const std::string& text = source[std::size_t(line) - 1];
        const std::string argument = MacroArgument(text, "VLOG");
        if (argument.empty()) {
            if (MacroAt(text, "LOG") != std::string::npos || MacroAt(text, "LOG_IF") != std::string::npos)
                level = 0;
        } else if (std::isdigit(static_cast<unsigned char>(argument.front()))) {
            level = std::atoi(argument.c_str());
        } else {
            // A named level: its constant in the same file.
            for (const std::string& other : source) {
                const int value = ConstantValue(other, argument);
                if (value >= 0) {
                    level = value;
                    break;
                }
            }
        }
    }
    sourceLevels.emplace(key, level);
    return level;
}

void LogCapture::send(google::LogSeverity severity, const char* fullFilename, const char*, int line,
    const struct ::tm*, const char* message, size_t messageLen)
{
    const int level = severity == google::GLOG_INFO ? SourceLevel(fullFilename, line) : 0;
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back({severity, std::string(message, messageLen), level});
    added.notify_all();
}

bool LogCapture::WaitFor(const std::string& text, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex);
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
    for (const Line& line : Lines())
        texts.push_back(line.text);
    return texts;
}

bool LogCapture::Contains(const std::string& text) const
{
    const auto texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

int LogCapture::LevelOf(const std::string& text) const
{
    for (const Line& line : Lines())
        if (line.text == text)
            return line.level;
    return kUnknownLevel;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    lines.clear();
}

} // namespace TestSupport
} // namespace Quenda
