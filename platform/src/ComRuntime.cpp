#include "Platform/Com.h"

namespace {

// COM initialisation is per thread and counted, as on Windows.
thread_local int initCount = 0;
thread_local DWORD initModel = 0;

} // namespace

extern "C" HRESULT CoInitializeEx(LPVOID, DWORD coInit)
{
    if (initCount > 0 && initModel != coInit)
        return RPC_E_CHANGED_MODE;
    initModel = coInit;
    return initCount++ == 0 ? S_OK : S_FALSE;
}

extern "C" void CoUninitialize()
{
    if (initCount > 0)
        --initCount;
}
