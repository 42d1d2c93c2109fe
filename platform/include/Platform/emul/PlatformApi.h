#pragma once

// The emulated machine's entry points are public so that the plug-in, which hides its own
// symbols, still resolves them from the platform library.
#define KESTRIX_PLATFORM_API __attribute__((visibility("default")))
