#include "Output/StandardOutput.h"

#include "CommandLine/ToolError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace Kestrix {
namespace Capture {
namespace {

// The first failure's errno: a later flush of an emptied buffer reports none.
int failure = 0;

} // namespace

bool StandardOutputFailed()
{
    // std::cout writes through stdout's own buffer (the streams are synchronised with stdio).
    errno = 0;
    std::cout.flush();
    const int streamError = errno;
    const bool flushed = std::fflush(stdout) == 0;
    const int flushError = errno;
    if (failure == 0 && (!flushed || std::ferror(stdout) || !std::cout))
        failure = streamError != 0 ? streamError : flushError != 0 ? flushError : EIO;
    return failure != 0;
}

int FinishStandardOutput(int code)
{
    if (!StandardOutputFailed())
        return code;
    std::fprintf(stderr, "kestrix-capture: cannot write to standard output (%s)\n", std::strerror(failure));
    return code == 0 ? EXIT_RUN_FAILURE : code;
}

} // namespace Capture
} // namespace Kestrix
