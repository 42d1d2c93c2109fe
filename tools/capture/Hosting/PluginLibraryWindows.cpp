/*
 * Loads the plug-in through the Win32 module functions, converting paths between UTF-8 and UTF-16
 * on the way.
 */
#include "Hosting/PluginLibrary.h"

#include <QString>

#include <windows.h>

namespace Kestrix {
namespace Capture {

const char PLUGIN_FILE[] = "kestrix_dshow.dll";

void* OpenLibrary(const std::string& path)
{
    return LoadLibraryW(QString::fromStdString(path).toStdWString().c_str());
}

std::string LastLoadError()
{
    // The code is kept per thread and later system calls may overwrite it, so read it straight
    // after the failed load.
    return "Windows error " + std::to_string(GetLastError());
}

Quenda::Kestrix::RegistratorFunction FindRegistrator(void* library)
{
    return reinterpret_cast<Quenda::Kestrix::RegistratorFunction>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), "Registrator")));
}

std::string LoadedFile(void* library, void*, const std::string& requested)
{
    wchar_t name[32768];
    const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(library), name, sizeof(name) / sizeof(name[0]));
    // A length of 0 means the call failed, and the requested path is given back.
    return length > 0 ? QString::fromWCharArray(name, static_cast<int>(length)).toStdString() : requested;
}

} // namespace Capture
} // namespace Kestrix
