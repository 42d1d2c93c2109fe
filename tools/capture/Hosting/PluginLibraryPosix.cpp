/*
 * Loads the plug-in through the dlopen family of calls.
 */
#include "Hosting/PluginLibrary.h"

#include <dlfcn.h>

namespace Kestrix {
namespace Capture {

const char PLUGIN_FILE[] = "libkestrix_dshow.so";

void* OpenLibrary(const std::string& path)
{
    // RTLD_NOW makes unresolved functions fail here, not at their first call.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

std::string LastLoadError()
{
    // Call once, straight after a failure: dlerror returns null when no error is pending, and
    // reading it clears it.
    return dlerror();
}

Quenda::Kestrix::RegistratorFunction FindRegistrator(void* library)
{
    return reinterpret_cast<Quenda::Kestrix::RegistratorFunction>(dlsym(library, "Registrator"));
}

std::string LoadedFile(void*, void* symbol, const std::string& requested)
{
    Dl_info info{};
    return dladdr(symbol, &info) != 0 && info.dli_fname ? info.dli_fname : requested;
}

} // namespace Capture
} // namespace Kestrix
