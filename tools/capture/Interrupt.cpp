#include "Interrupt.h"

#include <atomic>
#include <csignal>

namespace Kestrix {
namespace Capture {
namespace {

std::atomic<bool> interrupted{false};

extern "C" void OnInterrupt(int)
{
    interrupted.store(true);
}

} // namespace

void InstallInterruptHandler()
{
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

bool WasInterrupted()
{
    return interrupted.load();
}

} // namespace Capture
} // namespace Kestrix
