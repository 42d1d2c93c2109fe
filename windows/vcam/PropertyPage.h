#pragma once

#include <ocidl.h>
#include <olectl.h>
#include <windows.h>

#include <atomic>

namespace VirtualCapture {

// The camera's property page: a tab titled PAGE_TITLE holding one line of text, PAGE_TEXT, so
// that the Wine run can see the sheet was built from this page (windows/e2e/SheetWatcher.cpp
// reads the sheet's caption and this text, then closes it). It changes nothing.
//
// Threads: the sheet's (the thread that called OleCreatePropertyFrame).
class PropertyPage final : public IPropertyPage {
public:
    static HRESULT Create(REFIID riid, void** object);

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
    STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
    STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
    STDMETHODIMP Show(UINT command) override;
    STDMETHODIMP Move(LPCRECT rect) override;
    STDMETHODIMP IsPageDirty() override;
    STDMETHODIMP Apply() override;
    STDMETHODIMP Help(LPCOLESTR helpDir) override;
    STDMETHODIMP TranslateAccelerator(MSG* msg) override;

    static constexpr wchar_t PAGE_TITLE[] = L"Kestrix Camera";
    static constexpr wchar_t PAGE_TEXT[] = L"Kestrix Virtual Camera settings page";

private:
    PropertyPage();
    ~PropertyPage();

    std::atomic<ULONG> refs{1};
    IPropertyPageSite* site = nullptr;
    HWND window = nullptr;
};

} // namespace VirtualCapture
