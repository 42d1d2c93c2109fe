#include "Hosting/InterruptSignals.h"

#include <csignal>

#include <windows.h>

namespace Kestrix {
namespace Capture {
namespace {

void (*signalHandler)(int) = nullptr;

// Windows runs console control handlers on a thread it makes for each event.
BOOL WINAPI OnConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    signalHandler(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    return TRUE;
}

} // namespace

void ListenForInterrupts(void (*onSignal)(int signal))
{
    signalHandler = onSignal;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void ExitProcessNow(int code)
{
    ExitProcess(static_cast<UINT>(code));
}

} // namespace Capture
} // namespace Kestrix
