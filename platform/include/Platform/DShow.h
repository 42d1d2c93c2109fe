#pragma once

// The DirectShow subset the plug-in uses: device enumeration, filters, pins, media types, stream
// capabilities, the capture graph builder, crossbars, TV tuners and property pages. On Windows
// the SDK provides it (the GUIDs come from strmiids); elsewhere the emulated machine does.
#include "Platform/Com.h"

#if defined(_WIN32)
// dshow.h pulls in strsafe.h, which otherwise redefines sprintf and vsprintf as errors and so
// breaks any later header that declares functions of those names (Qt's QString among them).
#ifndef STRSAFE_NO_DEPRECATE
#define STRSAFE_NO_DEPRECATE
#endif
#include <dshow.h>
#include <ks.h>
#include <ksmedia.h>
#include <olectl.h>
#else
#include "Platform/emul/DShowInterfaces.h"
#include "Platform/emul/DShowTypes.h"
#endif
