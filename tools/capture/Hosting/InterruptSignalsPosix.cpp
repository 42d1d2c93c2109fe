#include "Hosting/InterruptSignals.h"

#include <csignal>
#include <future>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace Kestrix {
namespace Capture {
namespace {

sigset_t InterruptSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

[[noreturn]] void WaitForSignals(void (*onSignal)(int))
{
    const sigset_t set = InterruptSignals();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) == 0)
            onSignal(signal);
    }
}

} // namespace

void ListenForInterrupts(void (*onSignal)(int signal))
{
    const sigset_t set = InterruptSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A reader that goes away is a write error, and a file size limit an error of the write
    // that meets it, not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // Returns once the thread runs: a process that ends while the thread is still being made
    // leaves LeakSanitizer the thread's start-up allocation to report.
    std::promise<void> running;
    std::future<void> started = running.get_future();
    std::thread([running = std::move(running), onSignal]() mutable {
        running.set_value();
        WaitForSignals(onSignal);
    }).detach();
    started.wait();
}

void ExitProcessNow(int code)
{
    _exit(code);
}

} // namespace Capture
} // namespace Kestrix
