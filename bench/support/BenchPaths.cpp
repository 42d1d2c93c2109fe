/*
 * Builds the benchmarks' paths as plain strings from the running executable, a compile-time source
 * directory and the environment, without checking that the results exist.
 */
#include "support/BenchPaths.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace Quenda {
namespace Bench {

std::string CaptureToolPath()
{
    char self[PATH_MAX] = {};
    // readlink adds no terminator, so the string is cut by the returned length; a failure leaves
    // the directory empty.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string directory = length > 0 ? std::string(self, std::size_t(length)) : std::string();
    directory = directory.substr(0, directory.find_last_of('/'));
    return directory + "/../bin/kestrix-capture";
}

std::string RecordingProfilePath()
{
    return std::string(KESTRIX_BENCH_SOURCE_DIR) + "/profiles/recording.json";
}

std::string ScratchPattern(const std::string& prefix)
{
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/" + prefix + "-XXXXXX";
}

} // namespace Bench
} // namespace Quenda
