#include "LogCapture.h"

#include <algorithm>
#include <fstream>
#include <regex>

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
    int level = kUnknownLevel;
    std::ifstream source(SourcePath(file));
    std::string text;
    for (int number = 1; number <= line && std::getline(source, text); ++number) {
    }
    if (source) {
        static const std::regex verbose(R"(\bVLOG\s*\(\s*(\d+)\s*\))");
        static const std::regex plain(R"(\bLOG(_IF)?\s*\()");
        std::smatch match;
        if (std::regex_search(text, match, verbose))
            level = std::stoi(match[1]);
        else if (std::regex_search(text, plain))
            level = 0;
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
