// The DLL's COM entry points: the class factory for the two virtual devices and their
// registration, as a COM server and, through IFilterMapper2, in the video and audio input
// device categories the system device enumerator lists.
#include "Devices.h"
#include "ModuleLock.h"
#include "PropertyPage.h"
#include "SourceFilter.h"

#include <dshow.h>

#include <atomic>
#include <string>

namespace {

using namespace VirtualCapture;

// Set when the DLL is loaded. DllRegisterServer needs it to find the DLL's own path; a null handle
// would give the path of the host program.
HMODULE module = nullptr;
// One count for factories, server locks and whatever else calls ModuleAddRef. It is atomic because
// those calls come from any thread.
std::atomic<long> users{0};

// Lives on the heap and deletes itself at the last Release. It remembers the class it was asked
// for, so one factory type serves the three CLSIDs.
class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(REFCLSID clsid) : clsid(clsid) { ModuleAddRef(); }
    ~ClassFactory() { ModuleRelease(); }

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because the member is gone after the delete.
        const ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
    // The output is cleared before any refusal, so a failed call leaves null there. The property
    // page has its own creator; the two devices share SourceFilter, which learns from the CLSID
    // which one it is to be.
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        if (clsid == CLSID_VirtualCameraPage)
            return PropertyPage::Create(riid, object);
        return SourceFilter::Create(clsid, riid, object);
    }
    // Uses the same count as live objects, so each lock needs its matching unlock before the DLL
    // may go.
    STDMETHODIMP LockServer(BOOL lock) override
    {
        if (lock)
            ModuleAddRef();
        else
            ModuleRelease();
        return S_OK;
    }

private:
    const CLSID clsid;
    // Starts at one, the creator's own reference, which DllGetClassObject gives up when it is
    // done.
    std::atomic<ULONG> refs{1};
};

// A GUID in braces takes 39 characters with its terminator, so the buffer has room to spare.
std::wstring GuidString(REFGUID guid)
{
    wchar_t text[64];
    StringFromGUID2(guid, text, 64);
    return text;
}

// The registry wants the size in bytes, terminator included: "Both" is 5 wide characters, 10
// bytes. A null name sets the key's default value.
LSTATUS SetString(HKEY key, const wchar_t* name, const std::wstring& value)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Writes the class key with its readable name, then the InprocServer32 subkey with the DLL's path.
// A key that exists is opened and its values replaced, so registering again updates the path.
HRESULT RegisterServer(REFCLSID clsid, const wchar_t* name, const std::wstring& path)
{
    const std::wstring base = L"CLSID\\" + GuidString(clsid);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, base.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    SetString(key, nullptr, name);
    RegCloseKey(key);
    const std::wstring server = base + L"\\InprocServer32";
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, server.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    SetString(key, nullptr, path);
    // Lets COM create the object directly in either kind of apartment, without a proxy.
    SetString(key, L"ThreadingModel", L"Both");
    RegCloseKey(key);
    return S_OK;
}

// The filter description points to the pin and the pin to the type. All three are locals, so they
// last until RegisterFilter returns.
HRESULT RegisterDevice(IFilterMapper2* mapper, REFCLSID clsid, const wchar_t* name, REFCLSID category, bool video)
{
    REGPINTYPES type{video ? &MEDIATYPE_Video : &MEDIATYPE_Audio, &MEDIASUBTYPE_NULL};
    REGFILTERPINS pin{};
    pin.strName = const_cast<LPWSTR>(L"Capture");
    pin.bOutput = TRUE;
    pin.nMediaTypes = 1;
    pin.lpMediaType = &type;
    REGFILTER2 filter{};
    filter.dwVersion = 1;
    // Keeps the graph builder from choosing the device by itself when it connects pins; an
    // application has to pick it.
    filter.dwMerit = MERIT_DO_NOT_USE;
    filter.cPins = 1;
    filter.rgPins = &pin;
    // The instance is known by the class's own GUID, so a second registration replaces the first.
    const std::wstring instance = GuidString(clsid);
    return mapper->RegisterFilter(clsid, name, nullptr, &category, instance.c_str(), &filter);
}

struct Device {
    const CLSID* clsid;
    const wchar_t* name;
    const CLSID* category;
    bool video;
};

// Registration and unregistration both walk this table, so a device added here is covered by both.
const Device DEVICES[] = {
    {&CLSID_VirtualCamera, CAMERA_NAME, &CLSID_VideoInputDeviceCategory, true},
    {&CLSID_VirtualMicrophone, MICROPHONE_NAME, &CLSID_AudioInputDeviceCategory, false},
};

// The action is a plain function pointer, so a lambda passed here can't capture anything.
HRESULT WithMapper(HRESULT (*action)(IFilterMapper2*))
{
    // This fails when the thread already runs in another apartment model, but COM is then usable
    // anyway, so the work goes on. Only a successful call is balanced by CoUninitialize, after the
    // mapper has been released.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IFilterMapper2* mapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
        reinterpret_cast<void**>(&mapper));
    if (SUCCEEDED(hr)) {
        hr = action(mapper);
        mapper->Release();
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    return hr;
}

} // namespace

namespace VirtualCapture {

void ModuleAddRef()
{
    ++users;
}

void ModuleRelease()
{
    --users;
}

bool ModuleInUse()
{
    return users.load() != 0;
}

} // namespace VirtualCapture

// Only the handle is saved here. Thread notices are turned off because nothing handles them.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_VirtualCamera && clsid != CLSID_VirtualMicrophone && clsid != CLSID_VirtualCameraPage)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new ClassFactory(clsid);
    // The new factory has one reference. Success makes it two and the Release leaves the caller's
    // one; a refused interface leaves none, and the Release deletes the factory.
    const HRESULT hr = factory->QueryInterface(riid, object);
    factory->Release();
    return hr;
}

STDAPI DllCanUnloadNow()
{
    return ModuleInUse() ? S_FALSE : S_OK;
}

STDAPI DllRegisterServer()
{
    wchar_t path[MAX_PATH];
    if (GetModuleFileNameW(module, path, MAX_PATH) == 0)
        return HRESULT_FROM_WIN32(GetLastError());
    // The class keys come before the device categories, so that a device is creatable by the time
    // an enumerator can list it.
    for (const Device& device : DEVICES) {
        const HRESULT hr = RegisterServer(*device.clsid, device.name, path);
        if (FAILED(hr))
            return hr;
    }
    // The page is only a COM class: it is not in the device table and gets no category entry.
    const HRESULT page = RegisterServer(CLSID_VirtualCameraPage, PropertyPage::PAGE_TITLE, path);
    if (FAILED(page))
        return page;
    return WithMapper([](IFilterMapper2* mapper) {
        for (const Device& device : DEVICES) {
            const HRESULT hr = RegisterDevice(mapper, *device.clsid, device.name, *device.category, device.video);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    });
}

STDAPI DllUnregisterServer()
{
    // The lambda reports success whatever each removal returns, so a device that was not
    // registered is no error. If the mapper can't be created, the class keys below are still
    // deleted and that failure is returned at the end.
    const HRESULT hr = WithMapper([](IFilterMapper2* mapper) {
        for (const Device& device : DEVICES)
            mapper->UnregisterFilter(device.category, GuidString(*device.clsid).c_str(), *device.clsid);
        return S_OK;
    });
    for (const Device& device : DEVICES)
        RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + GuidString(*device.clsid)).c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + GuidString(CLSID_VirtualCameraPage)).c_str());
    return hr;
}
