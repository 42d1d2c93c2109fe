// Test equipment for the Wine run: waits for the property sheet the camera's page is shown in,
// prints the sheet's caption and the page's text, then closes the sheet as a user would (Cancel).
// It looks from outside the process that opened the sheet, through window messages only.
//   kestrix-sheet-watcher [SECONDS]   (exit 0: found and closed; 1: no sheet in time)
#include "PropertyPage.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Found {
    HWND sheet = nullptr;
    HWND page = nullptr;
};

std::wstring Text(HWND window)
{
    wchar_t text[256] = {};
    // WM_GETTEXT reaches another process's window; GetWindowText would not ask it.
    SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 1000, nullptr);
    return text;
}

BOOL CALLBACK ChildWindow(HWND child, LPARAM found)
{
    if (Text(child) == VirtualCapture::PropertyPage::PAGE_TEXT) {
        reinterpret_cast<Found*>(found)->page = child;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK TopWindow(HWND top, LPARAM found)
{
    auto* f = reinterpret_cast<Found*>(found);
    EnumChildWindows(top, ChildWindow, found);
    if (f->page != nullptr) {
        f->sheet = top;
        return FALSE;
    }
    return TRUE;
}

void PrintUtf8(const char* label, const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), size, nullptr, nullptr);
    std::printf("%s: %s\n", label, utf8.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    constexpr DWORD POLL_MS = 100;
    for (DWORD waited = 0; waited < static_cast<DWORD>(seconds) * 1000; waited += POLL_MS) {
        Found found;
        EnumWindows(TopWindow, reinterpret_cast<LPARAM>(&found));
        if (found.sheet != nullptr) {
            PrintUtf8("caption", Text(found.sheet));
            PrintUtf8("page", Text(found.page));
            std::fflush(stdout);
            // The sheet's Cancel button: the frame returns as after a user's click.
            PostMessageW(found.sheet, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return 0;
        }
        Sleep(POLL_MS);
    }
    std::printf("no property sheet with the camera's page within %d s\n", seconds);
    return 1;
}
