#pragma once

#include "Platform/DShow.h"

namespace Quenda {
namespace Kestrix {
namespace DShow {

// The IID of a COM interface, looked up from its type so that a query and the holder it fills
// cannot name two different interfaces (a mismatched IID hands back a pointer of the wrong vtable,
// which compiles and crashes later). Only interfaces the plug-in queries are listed; asking for
// another fails to compile, and its line belongs here.
template <class Interface>
struct InterfaceId;

#define KESTRIX_INTERFACE_ID(Interface)                       \
    template <>                                               \
    struct InterfaceId<Interface> {                           \
        static const IID& Get() { return IID_##Interface; } \
    }

KESTRIX_INTERFACE_ID(IUnknown);
KESTRIX_INTERFACE_ID(IBaseFilter);
KESTRIX_INTERFACE_ID(IPin);
KESTRIX_INTERFACE_ID(IAMStreamConfig);
KESTRIX_INTERFACE_ID(IAMCrossbar);
KESTRIX_INTERFACE_ID(IAMTVTuner);
KESTRIX_INTERFACE_ID(IKsPropertySet);
KESTRIX_INTERFACE_ID(ISpecifyPropertyPages);

#undef KESTRIX_INTERFACE_ID

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
