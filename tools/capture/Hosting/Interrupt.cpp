#include "Hosting/Interrupt.h"

#include "CommandLine/TextEscape.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace Kestrix {
namespace Capture {
namespace {

constexpr int SIGNAL_EXIT_BASE = 128;

std::atomic<int> firstSignal{0};

std::mutex actionMutex;
std::condition_variable actionEnds;
std::function<void()> startupAction;
bool actionRunning = false;

std::mutex fileMutex;
std::string unfinishedFile;

#ifndef _WIN32
sigset_t InterruptSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}
#endif

[[noreturn]] void ExitNow(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef _WIN32
    ExitProcess(static_cast<UINT>(code));
#else
    _exit(code);
#endif
}

[[noreturn]] void ExitAtOnce(int signal)
{
    // Held until the process is gone: the file named below must not be renamed or removed by
    // the command finishing meanwhile (SetUnfinishedFile waits on it first).
    fileMutex.lock();
    const std::string kept = unfinishedFile;
    if (kept.empty())
        std::fputs("\nkestrix-capture: interrupted again, exiting at once\n", stderr);
    else
        std::fprintf(stderr,
            "\nkestrix-capture: interrupted again, exiting at once; the unfinished recording is kept in %s "
            "(it plays up to its last complete cluster)\n",
            EscapeText(kept).c_str());
    ExitNow(SIGNAL_EXIT_BASE + signal);
}

void OnSignal(int signal)
{
    int expected = 0;
    if (!firstSignal.compare_exchange_strong(expected, signal))
        ExitAtOnce(signal);
    // Decided here, not on the thread below: were the main thread to clear the action before
    // that thread took it, the press would be lost to a start-up that then fails on its own.
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> lock(actionMutex);
        if (!startupAction)
            return;
        action = startupAction;
        actionRunning = true;
    }
    // A second press must still be heard while the action runs.
    std::thread([action] {
        action();
        ExitNow(InterruptExitCode());
    }).detach();
}

#ifdef _WIN32
// Windows runs console control handlers on a thread it makes for each event.
BOOL WINAPI OnConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    OnSignal(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    return TRUE;
}
#else
void WaitForSignals()
{
    const sigset_t set = InterruptSignals();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) == 0)
            OnSignal(signal);
    }
}
#endif

} // namespace

void InstallInterruptHandler()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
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
    std::thread([running = std::move(running)]() mutable {
        running.set_value();
        WaitForSignals();
    }).detach();
    started.wait();
#endif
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
    std::unique_lock<std::mutex> lock(actionMutex);
    startupAction = nullptr;
    // The action ends the process; nothing wakes this.
    actionEnds.wait(lock, [] { return !actionRunning; });
}

void SetUnfinishedFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(fileMutex);
    unfinishedFile = path;
}

} // namespace Capture
} // namespace Kestrix
