#pragma once

#include <dshow.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace VirtualCapture {

class OutputPin;

// A virtual capture device: a live source filter with one output pin. The camera also names a
// property page through ISpecifyPropertyPages.
//
// Threads: any (the filter graph's); state changes are serialised by one lock.
class SourceFilter final : public IBaseFilter, public ISpecifyPropertyPages, public IAMFilterMiscFlags {
public:
    static HRESULT Create(REFCLSID clsid, REFIID riid, void** object);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* clsid) override;

    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD timeout, FILTER_STATE* state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** pins) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override;

    // IAMFilterMiscFlags
    STDMETHODIMP_(ULONG) GetMiscFlags() override;

    // For the pin.
    bool IsStopped();
    // The graph's clock now, or the performance counter's time when the graph gave none.
    REFERENCE_TIME Now();
    IFilterGraph* Graph() { return graph; }

private:
    SourceFilter(REFCLSID clsid, bool video);
    ~SourceFilter();

    const CLSID clsid;
    const bool video;
    std::atomic<ULONG> refs{1};
    std::recursive_mutex mutex;
    FILTER_STATE state = State_Stopped;
    // Apart from the state lock: Stop holds that while it waits for the streaming thread, which
    // reads the clock.
    std::mutex clockMutex;
    IReferenceClock* clock = nullptr;
    IFilterGraph* graph = nullptr; // not counted: the graph holds the filter
    std::wstring name;
    std::unique_ptr<OutputPin> pin;
};

} // namespace VirtualCapture
