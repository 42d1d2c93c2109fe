#pragma once

// Symbols of the host libraries are public; the plug-in itself hides everything but its entry.
#if defined(_WIN32)
#if defined(KESTRIX_HOST_BUILD)
#define QUENDA_HOST_API __declspec(dllexport)
#else
#define QUENDA_HOST_API __declspec(dllimport)
#endif
#else
#define QUENDA_HOST_API __attribute__((visibility("default")))
#endif
