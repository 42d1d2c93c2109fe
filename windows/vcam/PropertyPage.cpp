/*
 * Implements a property page as a single static text window inside the frame's sheet. A caller
 * gets the page from Create, gives it a site, reads its title and size, and calls Activate before
 * Show or Move, which fail without a window. Deactivate destroys the window and allows another
 * Activate. The objects passed in are not kept, and Apply has nothing to write.
 */
#include "PropertyPage.h"

#include "ModuleLock.h"

#include <cstring>
#include <cwchar>
#include <new>

namespace VirtualCapture {
namespace {

constexpr SIZE PAGE_SIZE = {240, 120};

// The copy belongs to the caller, who frees it with CoTaskMemFree; null means the allocation
// failed.
wchar_t* TaskMemCopy(const wchar_t* text)
{
    const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (copy != nullptr)
        std::memcpy(copy, text, bytes);
    return copy;
}

} // namespace

HRESULT PropertyPage::Create(REFIID riid, void** object)
{
    auto* page = new (std::nothrow) PropertyPage();
    if (page == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT hr = page->QueryInterface(riid, object);
    // The count starts at 1, so this drops Create's own reference; if QueryInterface refused the
    // riid, it deletes the page.
    page->Release();
    return hr;
}

PropertyPage::PropertyPage()
{
    ModuleAddRef();
}

PropertyPage::~PropertyPage()
{
    // A window can be destroyed only by the thread that created it, so the last Release of an
    // active page belongs on that thread.
    Deactivate();
    SetPageSite(nullptr);
    ModuleRelease();
}

STDMETHODIMP PropertyPage::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPropertyPage) {
        *object = static_cast<IPropertyPage*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) PropertyPage::AddRef()
{
    return ++refs;
}

STDMETHODIMP_(ULONG) PropertyPage::Release()
{
    const ULONG left = --refs;
    if (left == 0)
        delete this;
    return left;
}

STDMETHODIMP PropertyPage::SetPageSite(IPropertyPageSite* newSite)
{
    // Taking the new reference first keeps the site alive when the same one is set again.
    if (newSite != nullptr)
        newSite->AddRef();
    if (site != nullptr)
        site->Release();
    site = newSite;
    return S_OK;
}

STDMETHODIMP PropertyPage::Activate(HWND parent, LPCRECT rect, BOOL)
{
    if (rect == nullptr)
        return E_POINTER;
    if (window != nullptr)
        return E_UNEXPECTED;
    // Without WS_VISIBLE the window stays hidden until Show.
    window = CreateWindowExW(0, L"STATIC", PAGE_TEXT, WS_CHILD | SS_LEFT, rect->left, rect->top,
        rect->right - rect->left, rect->bottom - rect->top, parent, nullptr, nullptr, nullptr);
    return window != nullptr ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

STDMETHODIMP PropertyPage::Deactivate()
{
    if (window != nullptr) {
        DestroyWindow(window);
        window = nullptr;
    }
    return S_OK;
}

STDMETHODIMP PropertyPage::GetPageInfo(PROPPAGEINFO* info)
{
    if (info == nullptr)
        return E_POINTER;
    std::memset(info, 0, sizeof(*info));
    info->cb = sizeof(*info);
    info->pszTitle = TaskMemCopy(PAGE_TITLE);
    info->size = PAGE_SIZE;
    return info->pszTitle != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP PropertyPage::SetObjects(ULONG count, IUnknown** objects)
{
    // A null array is accepted when count is 0.
    return count != 0 && objects == nullptr ? E_POINTER : S_OK;
}

STDMETHODIMP PropertyPage::Show(UINT command)
{
    if (window == nullptr)
        return E_UNEXPECTED;
    ShowWindow(window, static_cast<int>(command));
    return S_OK;
}

STDMETHODIMP PropertyPage::Move(LPCRECT rect)
{
    if (rect == nullptr)
        return E_POINTER;
    if (window == nullptr)
        return E_UNEXPECTED;
    MoveWindow(window, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

STDMETHODIMP PropertyPage::IsPageDirty()
{
    // S_FALSE means there are no changes to apply.
    return S_FALSE;
}

STDMETHODIMP PropertyPage::Apply()
{
    return S_OK;
}

STDMETHODIMP PropertyPage::Help(LPCOLESTR)
{
    return E_NOTIMPL;
}

STDMETHODIMP PropertyPage::TranslateAccelerator(MSG*)
{
    return S_FALSE;
}

} // namespace VirtualCapture
