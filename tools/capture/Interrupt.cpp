/*
 * Turns SIGINT and SIGTERM into a flag for the rest of the program to poll, by blocking both
 * signals and letting one detached thread collect them with sigwait. The first signal is recorded
 * and, if a startup action is set, a further thread runs it and ends the process; a second signal
 * deletes the abandoned file and exits at once. InstallInterruptHandler must run before other
 * threads start, since they inherit the blocked mask.
 */
#include "Interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace Kestrix {
namespace Capture {
namespace {

constexpr int SIGNAL_EXIT_BASE = 128;

std::atomic<int> firstSignal{0};

std::mutex actionMutex;
std::function<void()> startupAction;

std::mutex fileMutex;
std::string abandonedFile;

sigset_t InterruptSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// _exit skips atexit handlers and static destructors, which could clash with threads still
// running, so the streams are flushed by hand.
[[noreturn]] void ExitNow(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

void AbandonAndExit(int signal)
{
    {
        std::lock_guard<std::mutex> lock(fileMutex);
        if (!abandonedFile.empty())
            ::unlink(abandonedFile.c_str());
    }
    std::fputs("\nkestrix-capture: interrupted again, exiting at once\n", stderr);
    ExitNow(SIGNAL_EXIT_BASE + signal);
}

void WaitForSignals()
{
    const sigset_t set = InterruptSignals();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0)
            continue;
        int expected = 0;
        // The first signal swaps 0 for its number; later ones find it non-zero and exit, SIGINT
        // (2) with 130.
        if (!firstSignal.compare_exchange_strong(expected, signal)) {
            AbandonAndExit(signal);
        }
        // A second press must still be heard while the action runs.
        std::thread([] {
            // Held through the action and the exit, so ClearStartupInterruptAction cannot return
            // while the action runs; the action itself must not set or clear it.
            std::lock_guard<std::mutex> lock(actionMutex);
            if (startupAction) {
                startupAction();
                ExitNow(InterruptExitCode());
            }
        }).detach();
    }
}

} // namespace

void InstallInterruptHandler()
{
    const sigset_t set = InterruptSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A reader that goes away is a write error, and a file size limit an error of the write
    // that meets it, not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    std::thread(WaitForSignals).detach();
}

bool WasInterrupted()
{
    return firstSignal.load() != 0;
}

int InterruptExitCode()
{
    const int signal = firstSignal.load();
    return signal == 0 ? 0 : SIGNAL_EXIT_BASE + signal;
}

void SetStartupInterruptAction(std::function<void()> action)
{
    std::lock_guard<std::mutex> lock(actionMutex);
    startupAction = std::move(action);
}

void ClearStartupInterruptAction()
{
    std::lock_guard<std::mutex> lock(actionMutex);
    startupAction = nullptr;
}

void SetAbandonedFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(fileMutex);
    abandonedFile = path;
}

} // namespace Capture
} // namespace Kestrix
