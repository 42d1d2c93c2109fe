#pragma once

// The DirectShow subset the plug-in uses: device enumeration, filters, pins, media types, stream
// capabilities, the capture graph builder, crossbars, TV tuners and property pages. On Windows
// the SDK provides it (the GUIDs come from strmiids); elsewhere the emulated machine does.
#include "Platform/Com.h"

#if defined(_WIN32)
#include <dshow.h>
#include <ks.h>
#include <ksmedia.h>
#include <olectl.h>
#else
#include "Platform/emul/DShowInterfaces.h"
#include "Platform/emul/DShowTypes.h"
#endif
