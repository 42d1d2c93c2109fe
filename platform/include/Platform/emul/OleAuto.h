#pragma once

// BSTR, VARIANT, the property bag, property pages and the property frame, with the SDK's names.

#include "Platform/emul/ComBase.h"

typedef OLECHAR* BSTR;
typedef unsigned short VARTYPE;
typedef struct HWND__* HWND;

enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_UI4 = 19,
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        ULONG ulVal;
        short iVal;
        short boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        void* byref;
    };
};

struct IErrorLog;

struct IPropertyBag : IUnknown {
    virtual HRESULT Read(LPCOLESTR propertyName, VARIANT* value, IErrorLog* errorLog) = 0;
    virtual HRESULT Write(LPCOLESTR, VARIANT*) { return E_NOTIMPL; }
};

struct CAUUID {
    ULONG cElems;
    GUID* pElems;
};

struct ISpecifyPropertyPages : IUnknown {
    virtual HRESULT GetPages(CAUUID* pages) = 0;
};

inline constexpr IID IID_IPropertyBag = {0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_ISpecifyPropertyPages = {0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

extern "C" {
// A BSTR is length-prefixed and NUL-terminated; free it only with SysFreeString.
KESTRIX_PLATFORM_API BSTR SysAllocString(const OLECHAR* text);
KESTRIX_PLATFORM_API void SysFreeString(BSTR text);
KESTRIX_PLATFORM_API UINT SysStringLen(BSTR text);
KESTRIX_PLATFORM_API void VariantInit(VARIANT* value);
KESTRIX_PLATFORM_API HRESULT VariantClear(VARIANT* value);

// The emulated machine has no windows: the frame is recorded (see Emulation/Machine.h) and
// returns at once, as if the user had closed it.
KESTRIX_PLATFORM_API HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption,
    ULONG objectCount, LPUNKNOWN* objects, ULONG pageCount, LPCLSID pages, LCID locale,
    DWORD reserved, LPVOID reservedPointer);
KESTRIX_PLATFORM_API HWND GetActiveWindow();
}
