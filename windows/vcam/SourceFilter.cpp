/*
 * Implements a DirectShow source filter, camera or microphone by CLSID, around one pin that does
 * the streaming. Stop, Pause and Run move the state under one recursive lock and drive the pin:
 * Active when leaving Stopped, Run when entering Running, Inactive on returning to Stopped. The
 * clock sits behind its own lock, and Now reads it for the pin. The filter owns the pin, while
 * EnumPins and FindPin give callers access to it.
 */
#include "SourceFilter.h"

#include "Devices.h"
#include "Enumerators.h"
#include "ModuleLock.h"
#include "OutputPin.h"

#include <cwchar>

namespace VirtualCapture {

HRESULT SourceFilter::Create(REFCLSID clsid, REFIID riid, void** object)
{
    const bool isCamera = clsid == CLSID_VirtualCamera;
    if (!isCamera && clsid != CLSID_VirtualMicrophone)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* filter = new SourceFilter(clsid, isCamera);
    const HRESULT hr = filter->QueryInterface(riid, object);
    // Leaves the caller's reference as the only one, or deletes the filter if QueryInterface
    // failed.
    filter->Release();
    return hr;
}

SourceFilter::SourceFilter(REFCLSID clsid, bool video)
    : clsid(clsid), video(video), pin(new OutputPin(*this, video))
{
    ModuleAddRef();
}

SourceFilter::~SourceFilter()
{
    // Reset by hand so that the pin goes before the clock and the module reference; member
    // destruction would come only after both.
    pin.reset();
    if (clock != nullptr)
        clock->Release();
    ModuleRelease();
}

STDMETHODIMP SourceFilter::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter)
        *object = static_cast<IBaseFilter*>(this);
    else if (riid == IID_ISpecifyPropertyPages && video)
        *object = static_cast<ISpecifyPropertyPages*>(this);
    else if (riid == IID_IAMFilterMiscFlags)
        *object = static_cast<IAMFilterMiscFlags*>(this);
    else {
        *object = nullptr;
        // A microphone also ends here for ISpecifyPropertyPages, as only the camera has a page.
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) SourceFilter::AddRef()
{
    return ++refs;
}

STDMETHODIMP_(ULONG) SourceFilter::Release()
{
    const ULONG left = --refs;
    if (left == 0)
        delete this;
    return left;
}

STDMETHODIMP SourceFilter::GetClassID(CLSID* out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = clsid;
    return S_OK;
}

STDMETHODIMP SourceFilter::Stop()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (state != State_Stopped)
        pin->Inactive();
    state = State_Stopped;
    return S_OK;
}

// A live source cannot cue data while paused and conventionally says so with VFW_S_CANT_CUE;
// Wine's filter graph hands that on from IMediaControl::Run, where FFmpeg's dshow input takes
// anything but S_OK as "Could not run graph". So Pause (and GetState) answer S_OK.
STDMETHODIMP SourceFilter::Pause()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (state == State_Stopped) {
        // On failure the state stays Stopped, so a later Stop will not call Inactive. Pausing a
        // running filter skips the pin and changes only the state.
        const HRESULT hr = pin->Active();
        if (FAILED(hr))
            return hr;
    }
    state = State_Paused;
    return S_OK;
}

STDMETHODIMP SourceFilter::Run(REFERENCE_TIME start)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (state == State_Stopped) {
        // Pause takes the same lock again, which the recursive mutex allows. If pin->Run then
        // fails, the state remains Paused and Stop still calls Inactive.
        const HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    if (state != State_Running) {
        const HRESULT hr = pin->Run(start);
        if (FAILED(hr))
            return hr;
    }
    state = State_Running;
    return S_OK;
}

STDMETHODIMP SourceFilter::GetState(DWORD, FILTER_STATE* out)
{
    if (out == nullptr)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    *out = state;
    return S_OK;
}

STDMETHODIMP SourceFilter::SetSyncSource(IReferenceClock* newClock)
{
    std::lock_guard<std::mutex> lock(clockMutex);
    if (newClock != nullptr)
        newClock->AddRef();
    if (clock != nullptr)
        clock->Release();
    clock = newClock;
    return S_OK;
}

STDMETHODIMP SourceFilter::GetSyncSource(IReferenceClock** out)
{
    if (out == nullptr)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(clockMutex);
    *out = clock;
    if (clock != nullptr)
        clock->AddRef();
    return S_OK;
}

STDMETHODIMP SourceFilter::EnumPins(IEnumPins** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = new PinEnumerator(pin.get());
    return S_OK;
}

STDMETHODIMP SourceFilter::FindPin(LPCWSTR id, IPin** out)
{
    if (id == nullptr || out == nullptr)
        return E_POINTER;
    if (std::wcscmp(id, OutputPin::PIN_NAME) != 0) {
        *out = nullptr;
        return VFW_E_NOT_FOUND;
    }
    *out = pin.get();
    pin->AddRef();
    return S_OK;
}

STDMETHODIMP SourceFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (info == nullptr)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const std::wstring shown = name.empty() ? (video ? CAMERA_NAME : MICROPHONE_NAME) : name;
    const size_t capacity = sizeof(info->achName) / sizeof(info->achName[0]);
    // wcsncpy adds no terminator when it cuts a long name, so the last element is set by hand.
    std::wcsncpy(info->achName, shown.c_str(), capacity - 1);
    info->achName[capacity - 1] = L'\0';
    info->pGraph = graph;
    if (graph != nullptr)
        graph->AddRef();
    return S_OK;
}

STDMETHODIMP SourceFilter::JoinFilterGraph(IFilterGraph* newGraph, LPCWSTR newName)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Null arrives when the filter leaves the graph, which clears the pointer; a null name brings
    // back the default in QueryFilterInfo.
    graph = newGraph;
    name = newName != nullptr ? newName : L"";
    return S_OK;
}

STDMETHODIMP SourceFilter::QueryVendorInfo(LPWSTR*)
{
    return E_NOTIMPL;
}

STDMETHODIMP SourceFilter::GetPages(CAUUID* pages)
{
    if (pages == nullptr)
        return E_POINTER;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (pages->pElems == nullptr) {
        pages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pages->cElems = 1;
    pages->pElems[0] = CLSID_VirtualCameraPage;
    return S_OK;
}

STDMETHODIMP_(ULONG) SourceFilter::GetMiscFlags()
{
    return AM_FILTER_MISC_FLAGS_IS_SOURCE;
}

bool SourceFilter::IsStopped()
{
    // Must not be reached from the streaming thread: Stop holds this lock while it waits for that
    // thread.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return state == State_Stopped;
}

REFERENCE_TIME SourceFilter::Now()
{
    IReferenceClock* current = nullptr;
    {
        // The extra reference keeps the clock alive if SetSyncSource replaces it meanwhile, so
        // GetTime can run outside the lock.
        std::lock_guard<std::mutex> lock(clockMutex);
        current = clock;
        if (current != nullptr)
            current->AddRef();
    }
    REFERENCE_TIME now = 0;
    if (current != nullptr) {
        const HRESULT hr = current->GetTime(&now);
        current->Release();
        if (SUCCEEDED(hr))
            return now;
    }
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    // Whole seconds and the remainder are scaled apart, since counter * 10000000 would overflow 64
    // bits after about 25 hours at 10 MHz. With 7500000 counts at 3000000 Hz, 2 seconds give
    // 20000000 and the remaining 1500000 counts give 5000000, together 2.5 s in 100 ns units.
    return static_cast<REFERENCE_TIME>(counter.QuadPart / frequency.QuadPart * 10000000
        + counter.QuadPart % frequency.QuadPart * 10000000 / frequency.QuadPart);
}

} // namespace VirtualCapture
