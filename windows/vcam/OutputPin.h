#pragma once

#include "MediaType.h"

#include <dshow.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace VirtualCapture {

class SourceFilter;

// The one output pin of a virtual device: capture category, stream configuration, connection
// and allocator negotiation, and the thread that delivers samples while the graph runs.
//
// Threads: the graph's (any thread) call the COM methods; Active/Run/Inactive come from the
// filter under its lock; the streaming thread only fills and delivers samples. Its reference
// count is the filter's, so it lives exactly as long.
class OutputPin final : public IPin, public IKsPropertySet, public IAMStreamConfig, public IAMBufferNegotiation {
public:
    OutputPin(SourceFilter& filter, bool video);
    ~OutputPin();

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IPin
    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
    STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IKsPropertySet
    STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data, DWORD size) override;
    STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data, DWORD size,
        DWORD* returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    // IAMStreamConfig
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** type) override;
    STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override;
    STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

    // IAMBufferNegotiation: the microphone's chunk follows a suggested buffer size, as a sound
    // card's driver does (FFmpeg's "audio_buffer_size" comes this way).
    STDMETHODIMP SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties) override;
    STDMETHODIMP GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) override;

    // From the filter, its lock held.
    HRESULT Active();
    HRESULT Run(REFERENCE_TIME start);
    void Inactive();

    static constexpr wchar_t PIN_NAME[] = L"Capture";

private:
    std::vector<MediaType> OfferedTypes() const;
    bool Acceptable(const AM_MEDIA_TYPE& type) const;
    HRESULT TryConnection(IPin* receivePin, const MediaType& type);
    HRESULT DecideAllocator(IMemInputPin* input, long sampleSize);
    void ReleaseConnection();
    long SampleSize(const AM_MEDIA_TYPE& type) const;
    void Stream(REFERENCE_TIME start);

    SourceFilter& filter;
    const bool video;

    // Connection and format. Recursive: the sink may call back into the pin (ConnectedTo,
    // ConnectionMediaType) from inside ReceiveConnection or NotifyAllocator.
    mutable std::recursive_mutex mutex;
    MediaType format;         // what SetFormat chose; empty: the first capability
    MediaType connectedType;
    IPin* connected = nullptr;
    IMemInputPin* input = nullptr;
    IMemAllocator* allocator = nullptr;
    long suggestedBuffer = 0; // bytes; 0: no suggestion

    std::thread streamer;
    std::atomic<bool> stopping{false};
    HANDLE stopEvent = nullptr;
};

} // namespace VirtualCapture
