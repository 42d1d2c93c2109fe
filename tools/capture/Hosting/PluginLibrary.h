#pragma once

#include "CaptureInterfaces/IBackendRegistry.h"

#include <string>

namespace Kestrix {
namespace Capture {

// The plug-in's file as each system loads it (PluginLibraryPosix.cpp, PluginLibraryWindows.cpp),
// for PluginHost. Main thread.

// The plug-in's file name beside the tool.
extern const char PLUGIN_FILE[];

// The library loaded from path, or nullptr (LastLoadError then says why).
void* OpenLibrary(const std::string& path);
std::string LastLoadError();
// The library's Registrator, or nullptr when it exports none.
Quenda::Kestrix::RegistratorFunction FindRegistrator(void* library);
// The file the loader really took, which a bare name or a symbolic link does not tell; symbol
// is one of the library's; requested when the system cannot say.
std::string LoadedFile(void* library, void* symbol, const std::string& requested);

} // namespace Capture
} // namespace Kestrix
