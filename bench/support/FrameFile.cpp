#include "support/FrameFile.h"

#include "support/ChildProcess.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace Quenda {
namespace Bench {

FrameFile::FrameFile(const std::vector<std::vector<std::uint8_t>>& frames, std::size_t count)
{
    char pattern[] = "/tmp/kestrix-bench-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0)
        return;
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
