#include "support/BenchPaths.h"

#include <climits>
#include <unistd.h>

namespace Quenda {
namespace Bench {

std::string CaptureToolPath()
{
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string directory = length > 0 ? std::string(self, std::size_t(length)) : std::string();
    directory = directory.substr(0, directory.find_last_of('/'));
    return directory + "/../bin/kestrix-capture";
}

std::string RecordingProfilePath()
{
    return std::string(KESTRIX_BENCH_SOURCE_DIR) + "/profiles/recording.json";
}

} // namespace Bench
} // namespace Quenda
