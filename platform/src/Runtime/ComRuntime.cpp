/*
 * Provides COM initialisation, its undoing and object creation on top of the class table.
 * CoCreateInstance looks up a factory only when the calling thread's count is above zero, so each
 * thread must call CoInitializeEx first.
 */
#include "Platform/Com.h"
#include "Runtime/ClassTable.h"
#include "Runtime/ComRuntime.h"
#include "Runtime/Stats.h"

namespace Emulation {
namespace {

// COM initialisation is per thread and counted, as on Windows.
thread_local int initCount = 0;
thread_local DWORD initModel = 0;

} // namespace

bool IsComInitialized()
{
    return initCount > 0;
}

} // namespace Emulation

extern "C" HRESULT CoInitializeEx(LPVOID, DWORD coInit)
{
    using namespace Emulation;
    // A refused call leaves the count alone and needs no CoUninitialize, while S_FALSE below
    // counts and does. Once the count is back at zero, a thread may choose another model.
    if (initCount > 0 && initModel != coInit)
        return RPC_E_CHANGED_MODE;
    initModel = coInit;
    return initCount++ == 0 ? S_OK : S_FALSE;
}

extern "C" void CoUninitialize()
{
    using namespace Emulation;
    if (initCount > 0)
        --initCount;
    else
        Stats::Count(Stats::Get().unbalancedUninitializes);
}

extern "C" HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object)
{
    using namespace Emulation;
    Stats::Count(Stats::Get().coCreateInstanceCalls);
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!IsComInitialized())
        return CO_E_NOTINITIALIZED;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    const ClassFactory factory = FindClassFactory(clsid);
    if (!factory || (context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) == 0)
        return REGDB_E_CLASSNOTREG;
    return factory(riid, object);
}
