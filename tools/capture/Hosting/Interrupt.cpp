#include "Hosting/Interrupt.h"

#include "CommandLine/TextEscape.h"
#include "Hosting/InterruptSignals.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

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

[[noreturn]] void ExitNow(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    ExitProcessNow(code);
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

} // namespace

void InstallInterruptHandler()
{
    ListenForInterrupts(OnSignal);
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
