#pragma once

// The COM base of the emulated machine, with the Windows SDK's names, values and layouts, so that
// the plug-in compiles unchanged against either. Only what the plug-in and the emulated machine
// use is declared. Character types are wchar_t (4 bytes here), which keeps plug-in code identical
// on both systems: it only ever passes wide strings to Utf8FromWstring and WstringFromUtf8.

#include "Platform/emul/PlatformApi.h"

#include <cstddef>
#include <cstdint>

typedef std::int32_t HRESULT;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::uint32_t DWORD;
typedef std::uint16_t WORD;
typedef std::uint8_t BYTE;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef std::uint64_t DWORDLONG;
typedef std::uintptr_t DWORD_PTR;
typedef int BOOL;
typedef unsigned int UINT;
typedef std::size_t SIZE_T;
typedef void* LPVOID;
typedef void* HANDLE;
typedef DWORD LCID;
typedef wchar_t WCHAR;
typedef wchar_t OLECHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define STDMETHODCALLTYPE
#define WINAPI

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define E_PROP_ID_UNSUPPORTED ((HRESULT)0x80070490L)
#define E_PROP_SET_UNSUPPORTED ((HRESULT)0x80070492L)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef CLSID* LPCLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i])
            return false;
    }
    return true;
}
#define IsEqualIID(a, b) IsEqualGUID((a), (b))
#define IsEqualCLSID(a, b) IsEqualGUID((a), (b))
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

// Interfaces are plain abstract structs without a virtual destructor: the vtable holds exactly
// the SDK's slots in the SDK's order. Operations the plug-in never calls answer E_NOTIMPL unless
// an emulated object overrides them.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};
typedef IUnknown* LPUNKNOWN;

struct IMalloc : IUnknown {
    virtual void* Alloc(SIZE_T size) = 0;
    virtual void* Realloc(void*, SIZE_T) { return nullptr; }
    virtual void Free(void* memory) = 0;
    virtual SIZE_T GetSize(void*) { return static_cast<SIZE_T>(-1); }
    virtual int DidAlloc(void*) { return -1; }
    virtual void HeapMinimize() {}
};

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IMalloc = {0x00000002, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

enum tagCOINIT {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
};

enum tagCLSCTX {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
};

enum tagMEMCTX {
    MEMCTX_TASK = 1,
};

extern "C" {
KESTRIX_PLATFORM_API HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
KESTRIX_PLATFORM_API void CoUninitialize();
KESTRIX_PLATFORM_API HRESULT CoCreateInstance(
    REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object);
KESTRIX_PLATFORM_API LPVOID CoTaskMemAlloc(SIZE_T size);
KESTRIX_PLATFORM_API void CoTaskMemFree(LPVOID memory);
KESTRIX_PLATFORM_API HRESULT CoGetMalloc(DWORD memContext, IMalloc** malloc);
}
