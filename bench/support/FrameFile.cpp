/*
 * Writes a temporary file of repeated frames for the object's lifetime, recording separately
 * whether it exists and whether it was filled.
 */
#include "support/FrameFile.h"

#include "support/BenchPaths.h"

#include "support/ChildProcess.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace Quenda {
namespace Bench {

FrameFile::FrameFile(const std::vector<std::vector<std::uint8_t>>& frames, std::size_t count)
{
    std::string pattern = ScratchPattern("kestrix-bench");
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0)
        return;
    // Set before writing, so the destructor removes even a partly written file.
    path = pattern;
    ok = !frames.empty() && WriteFrames(fd, frames, count);
    close(fd);
}

FrameFile::~FrameFile()
{
    if (!path.empty())
        std::remove(path.c_str());
}

} // namespace Bench
} // namespace Quenda
