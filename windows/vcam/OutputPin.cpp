/*
 * Acts as the single output of a virtual capture device: it agrees on a format and an allocator
 * with a downstream pin, then feeds it generated video or audio from its own thread. Connect
 * settles the type, the sink and the allocator; Active commits the buffers, Run starts the thread
 * and Inactive stops it. The mutex guards the connection and the chosen format, and the thread
 * takes its own references under it before streaming. Connecting and disconnecting are refused
 * unless the filter is stopped, so the connection holds still during a run.
 */
#include "OutputPin.h"

#include "Enumerators.h"
#include "Pattern.h"
#include "SourceFilter.h"

#include <algorithm>
#include <cstring>

namespace VirtualCapture {
namespace {

// Audio goes out in chunks of this many milliseconds, as a sound card's buffers would.
constexpr DWORD AUDIO_CHUNK_MS = 20;
// A floor for the buffer count asked of an allocator; a sink that wants more gets its own figure.
constexpr long MIN_BUFFERS = 4;
// DirectShow's reference time counts units of 100 ns.
constexpr LONGLONG UNITS_PER_SECOND = 10000000;
constexpr LONGLONG UNITS_PER_MS = 10000;

// Clearing the pointer makes a second call do nothing, so cleanup can run from any state.
template <class T>
void ReleaseAndClear(T*& p)
{
    if (p != nullptr) {
        p->Release();
        p = nullptr;
    }
}

// The height's sign only tells the row order in a bitmap header, so -480 matches a capability of
// 480. The result points into the static table and is not freed.
const VideoCap* FindVideoCap(const VIDEOINFOHEADER& info)
{
    for (const VideoCap& cap : VIDEO_CAPS) {
        if (cap.fourcc == info.bmiHeader.biCompression && cap.width == info.bmiHeader.biWidth
            && cap.height == std::abs(info.bmiHeader.biHeight))
            return &cap;
    }
    return nullptr;
}

const AudioCap* FindAudioCap(const WAVEFORMATEX& wave)
{
    for (const AudioCap& cap : AUDIO_CAPS) {
        if (wave.wFormatTag == WAVE_FORMAT_PCM && wave.nChannels == cap.channels
            && wave.nSamplesPerSec == cap.sampleRate && wave.wBitsPerSample == cap.bitsPerSample)
            return &cap;
    }
    return nullptr;
}

} // namespace

// The event is manual-reset: once set by Inactive it stays set until Run clears it, so a stop is
// not lost if the thread isn't waiting at that moment.
OutputPin::OutputPin(SourceFilter& filter, bool video) : filter(filter), video(video)
{
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// The thread has to be joined first: it uses the event and the members, and destroying a joinable
// std::thread ends the process.
OutputPin::~OutputPin()
{
    Inactive();
    ReleaseConnection();
    if (stopEvent != nullptr)
        CloseHandle(stopEvent);
}

// Buffer negotiation is offered on the audio pin alone, since only audio has a free choice of
// chunk size. A video pin answers E_NOINTERFACE for it.
STDMETHODIMP OutputPin::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPin)
        *object = static_cast<IPin*>(this);
    else if (riid == IID_IKsPropertySet)
        *object = static_cast<IKsPropertySet*>(this);
    else if (riid == IID_IAMStreamConfig)
        *object = static_cast<IAMStreamConfig*>(this);
    else if (riid == IID_IAMBufferNegotiation && !video)
        *object = static_cast<IAMBufferNegotiation*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// The pin has no count of its own: it shares the filter's, so a client that holds the pin keeps
// the filter alive too.
STDMETHODIMP_(ULONG) OutputPin::AddRef()
{
    return filter.AddRef();
}

STDMETHODIMP_(ULONG) OutputPin::Release()
{
    return filter.Release();
}

// Table order is the order of preference: Connect tries the types in this order and GetFormat
// falls back on the first. Video is offered at its shortest interval, the highest frame rate.
std::vector<MediaType> OutputPin::OfferedTypes() const
{
    std::vector<MediaType> types;
    if (video) {
        for (const VideoCap& cap : VIDEO_CAPS)
            types.push_back(MediaType::Video(cap, cap.minInterval));
    } else {
        for (const AudioCap& cap : AUDIO_CAPS)
            types.push_back(MediaType::Audio(cap));
    }
    return types;
}

// The common test for Connect, QueryAccept and SetFormat. A video type must match a table entry in
// compression and size, with a frame interval inside that entry's range, both ends included.
bool OutputPin::Acceptable(const AM_MEDIA_TYPE& type) const
{
    if (video) {
        const VIDEOINFOHEADER* info = VideoInfo(type);
        if (info == nullptr)
            return false;
        const VideoCap* cap = FindVideoCap(*info);
        if (cap == nullptr)
            return false;
        // Zero asks for the device's default rate.
        return info->AvgTimePerFrame == 0
            || (info->AvgTimePerFrame >= cap->minInterval && info->AvgTimePerFrame <= cap->maxInterval);
    }
    const WAVEFORMATEX* wave = WaveFormat(type);
    return wave != nullptr && type.subtype == MEDIASUBTYPE_PCM && FindAudioCap(*wave) != nullptr;
}

// Only for a type that passed Acceptable: the format block is used without a null check.
long OutputPin::SampleSize(const AM_MEDIA_TYPE& type) const
{
    if (video)
        return static_cast<long>(VideoInfo(type)->bmiHeader.biSizeImage);
    const WAVEFORMATEX* wave = WaveFormat(type);
    // A suggestion is rounded down to whole frames: 1001 bytes with 4-byte frames become 1000. One
    // smaller than a frame is ignored.
    if (suggestedBuffer >= wave->nBlockAlign)
        return suggestedBuffer / wave->nBlockAlign * wave->nBlockAlign;
    // At 48000 Hz with 4-byte frames, 20 ms are 960 frames, or 3840 bytes.
    return static_cast<long>(wave->nSamplesPerSec * AUDIO_CHUNK_MS / 1000 * wave->nBlockAlign);
}

// The sink may bring its own allocator or, as FFmpeg's does (VFW_E_NO_ALLOCATOR), leave it to
// the source; the system's memory allocator then serves.
HRESULT OutputPin::DecideAllocator(IMemInputPin* sink, long sampleSize)
{
    // A sink need not have requirements; if the call fails, the request starts from zeros. Each
    // figure is then raised to what this pin needs, never lowered.
    ALLOCATOR_PROPERTIES wanted{};
    if (FAILED(sink->GetAllocatorRequirements(&wanted)))
        wanted = ALLOCATOR_PROPERTIES{};
    wanted.cBuffers = std::max(wanted.cBuffers, MIN_BUFFERS);
    wanted.cbBuffer = std::max(wanted.cbBuffer, sampleSize);
    wanted.cbAlign = std::max(wanted.cbAlign, 1L);

    IMemAllocator* candidate = nullptr;
    HRESULT hr = sink->GetAllocator(&candidate);
    // The first round tries the sink's allocator, the second the system's. Any failure in the
    // first, even a refusal by NotifyAllocator, leads to the second.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) {
            ReleaseAndClear(candidate);
            hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                reinterpret_cast<void**>(&candidate));
        }
        if (FAILED(hr) || candidate == nullptr)
            continue;
        ALLOCATOR_PROPERTIES actual{};
        hr = candidate->SetProperties(&wanted, &actual);
        // An allocator may succeed and still grant less than was asked, so the real size is
        // checked: a smaller buffer could not hold a sample. FALSE tells the sink that the buffers
        // are not read-only.
        if (SUCCEEDED(hr) && actual.cbBuffer >= sampleSize)
            hr = sink->NotifyAllocator(candidate, FALSE);
        else if (SUCCEEDED(hr))
            hr = E_FAIL;
        if (SUCCEEDED(hr)) {
            // The reference held by the local passes to the member, so it is not released here.
            allocator = candidate;
            return S_OK;
        }
    }
    ReleaseAndClear(candidate);
    // The last call may have succeeded without giving an allocator; that must not be returned as
    // success.
    return FAILED(hr) ? hr : E_FAIL;
}

// Runs with the mutex held by Connect. The sink has to accept the type before memory is discussed.
// The connection members are set only after both steps succeed, so a failed try leaves the pin
// free for the next candidate.
HRESULT OutputPin::TryConnection(IPin* receivePin, const MediaType& type)
{
    if (type.Empty() || !Acceptable(type.Get()))
        return VFW_E_TYPE_NOT_ACCEPTED;
    HRESULT hr = receivePin->ReceiveConnection(this, &type.Get());
    if (FAILED(hr))
        return hr;
    IMemInputPin* sink = nullptr;
    hr = receivePin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&sink));
    if (SUCCEEDED(hr))
        hr = DecideAllocator(sink, SampleSize(type.Get()));
    if (FAILED(hr)) {
        ReleaseAndClear(sink);
        // The sink already counts itself as connected, so it has to be told to let go.
        receivePin->Disconnect();
        return hr;
    }
    // The caller only lent this pin, so a reference is taken. The sink interface came from
    // QueryInterface with one already.
    connected = receivePin;
    connected->AddRef();
    input = sink;
    connectedType = type;
    return S_OK;
}

STDMETHODIMP OutputPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* wanted)
{
    if (receivePin == nullptr)
        return E_POINTER;
    if (!filter.IsStopped())
        return VFW_E_NOT_STOPPED;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (connected != nullptr)
        return VFW_E_ALREADY_CONNECTED;

    // A complete type is tried alone; a partial one (major type, subtype) filters ours.
    if (wanted != nullptr && wanted->formattype != GUID_NULL && wanted->pbFormat != nullptr)
        return TryConnection(receivePin, MediaType(*wanted));
    std::vector<MediaType> candidates;
    // A format chosen through SetFormat goes first, ahead of the table.
    if (!format.Empty())
        candidates.push_back(format);
    for (const MediaType& type : OfferedTypes())
        candidates.push_back(type);
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (const MediaType& type : candidates) {
        // GUID_NULL in the request means any, so only the fields that are filled in exclude
        // candidates.
        if (wanted != nullptr && wanted->majortype != GUID_NULL && wanted->majortype != type.Get().majortype)
            continue;
        if (wanted != nullptr && wanted->subtype != GUID_NULL && wanted->subtype != type.Get().subtype)
            continue;
        const HRESULT hr = TryConnection(receivePin, type);
        if (SUCCEEDED(hr))
            return hr;
        // The caller sees the last candidate's failure. A plain refusal of the type is reported as
        // no acceptable type, since by then it concerns the whole list; the same code is returned
        // if the request excluded every candidate.
        last = hr == VFW_E_TYPE_NOT_ACCEPTED ? VFW_E_NO_ACCEPTABLE_TYPES : hr;
    }
    return last;
}

// Connections are started from the output side, so this pin never receives one.
STDMETHODIMP OutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*)
{
    return E_UNEXPECTED;
}

// Every part may be null. The type is emptied as well, so nothing of the old connection is left
// for the next.
void OutputPin::ReleaseConnection()
{
    ReleaseAndClear(allocator);
    ReleaseAndClear(input);
    ReleaseAndClear(connected);
    connectedType = MediaType();
}

// Drops this side only; the peer gets its own Disconnect from whoever takes the graph apart.
// S_FALSE says there was nothing to drop.
STDMETHODIMP OutputPin::Disconnect()
{
    if (!filter.IsStopped())
        return VFW_E_NOT_STOPPED;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (connected == nullptr)
        return S_FALSE;
    ReleaseConnection();
    return S_OK;
}

STDMETHODIMP OutputPin::ConnectedTo(IPin** pin)
{
    if (pin == nullptr)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    *pin = connected;
    // The null has already been stored for the caller, who therefore never reads an old pointer.
    if (connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    connected->AddRef();
    return S_OK;
}

STDMETHODIMP OutputPin::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    if (type == nullptr)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (connected == nullptr) {
        // A zeroed type has no block and no reference, so a caller that frees it regardless does
        // no harm.
        std::memset(type, 0, sizeof(*type));
        return VFW_E_NOT_CONNECTED;
    }
    return connectedType.CopyTo(type);
}

STDMETHODIMP OutputPin::QueryPinInfo(PIN_INFO* info)
{
    if (info == nullptr)
        return E_POINTER;
    info->pFilter = &filter;
    // The caller receives a counted pointer and has to release it.
    filter.AddRef();
    info->dir = PINDIR_OUTPUT;
    // wcsncpy leaves a name that fills the space without a terminator, hence the next line.
    std::wcsncpy(info->achName, PIN_NAME, MAX_PIN_NAME - 1);
    info->achName[MAX_PIN_NAME - 1] = L'\0';
    return S_OK;
}

STDMETHODIMP OutputPin::QueryDirection(PIN_DIRECTION* direction)
{
    if (direction == nullptr)
        return E_POINTER;
    *direction = PINDIR_OUTPUT;
    return S_OK;
}

STDMETHODIMP OutputPin::QueryId(LPWSTR* id)
{
    if (id == nullptr)
        return E_POINTER;
    // The terminator is counted in, so the copy below brings it along. The caller frees the string
    // with CoTaskMemFree.
    const size_t bytes = (std::wcslen(PIN_NAME) + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*id == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(*id, PIN_NAME, bytes);
    return S_OK;
}

STDMETHODIMP OutputPin::QueryAccept(const AM_MEDIA_TYPE* type)
{
    if (type == nullptr)
        return E_POINTER;
    // S_FALSE is the interface's way to say no; it is not a failure code.
    return Acceptable(*type) ? S_OK : S_FALSE;
}

// The enumerator gets a fresh list of the whole table, whatever SetFormat has chosen.
STDMETHODIMP OutputPin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (types == nullptr)
        return E_POINTER;
    *types = new MediaTypeEnumerator(OfferedTypes());
    return S_OK;
}

STDMETHODIMP OutputPin::QueryInternalConnections(IPin**, ULONG*)
{
    return E_NOTIMPL;
}

// Data flows out of an output pin, never into it.
STDMETHODIMP OutputPin::EndOfStream()
{
    return E_UNEXPECTED;
}

STDMETHODIMP OutputPin::BeginFlush()
{
    return E_UNEXPECTED;
}

STDMETHODIMP OutputPin::EndFlush()
{
    return E_UNEXPECTED;
}

STDMETHODIMP OutputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double)
{
    return S_OK;
}

// The only property is the pin's category, which is fixed.
STDMETHODIMP OutputPin::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD)
{
    return E_NOTIMPL;
}

// Tells capture applications that this is a capture pin. With null data the call only asks for the
// size.
STDMETHODIMP OutputPin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size, DWORD* returned)
{
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    if (data == nullptr && returned == nullptr)
        return E_POINTER;
    // Written before the size test, so a caller whose buffer is too small learns what is needed.
    if (returned != nullptr)
        *returned = sizeof(GUID);
    if (data == nullptr)
        return S_OK;
    if (size < sizeof(GUID))
        return E_UNEXPECTED;
    *static_cast<GUID*>(data) = PIN_CATEGORY_CAPTURE;
    return S_OK;
}

STDMETHODIMP OutputPin::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    if (support != nullptr)
        *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

// Stores a preference that the next Connect tries first. It doesn't change a connection that
// exists.
STDMETHODIMP OutputPin::SetFormat(AM_MEDIA_TYPE* type)
{
    if (type == nullptr)
        return E_POINTER;
    if (!Acceptable(*type))
        return VFW_E_INVALIDMEDIATYPE;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    MediaType chosen(*type);
    // A zero interval is replaced by the capability's shortest one, so the stored format has a
    // real rate. The lookup can't fail here, as Acceptable has already found the entry.
    if (video && VideoInfo(chosen.Get())->AvgTimePerFrame == 0) {
        const VideoCap* cap = FindVideoCap(*VideoInfo(chosen.Get()));
        chosen = MediaType::Video(*cap, cap->minInterval);
    }
    // A connected pin keeps its type; changing it would take a reconnection through the graph.
    if (connected != nullptr) {
        const AM_MEDIA_TYPE& now = connectedType.Get();
        // Asking for the format already in use is allowed. The lengths are compared first, so the
        // byte comparison stays inside both blocks.
        if (now.cbFormat != chosen.Get().cbFormat || std::memcmp(now.pbFormat, chosen.Get().pbFormat, now.cbFormat) != 0)
            return VFW_E_WRONG_STATE;
    }
    format = chosen;
    return S_OK;
}

STDMETHODIMP OutputPin::GetFormat(AM_MEDIA_TYPE** type)
{
    if (type == nullptr)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The connection's type wins, then the one from SetFormat, then the first in the table.
    const MediaType current = connected != nullptr ? connectedType : !format.Empty() ? format : OfferedTypes().front();
    *type = current.NewTaskMemCopy();
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The size tells the caller how large a buffer GetStreamCaps will fill; it differs between video
// and audio.
STDMETHODIMP OutputPin::GetNumberOfCapabilities(int* count, int* size)
{
    if (count == nullptr || size == nullptr)
        return E_POINTER;
    *count = video ? static_cast<int>(std::size(VIDEO_CAPS)) : static_cast<int>(std::size(AUDIO_CAPS));
    *size = video ? sizeof(VIDEO_STREAM_CONFIG_CAPS) : sizeof(AUDIO_STREAM_CONFIG_CAPS);
    return S_OK;
}

STDMETHODIMP OutputPin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps)
{
    if (type == nullptr || caps == nullptr)
        return E_POINTER;
    const int count = video ? static_cast<int>(std::size(VIDEO_CAPS)) : static_cast<int>(std::size(AUDIO_CAPS));
    // S_FALSE marks the end for a caller that counts up until there is no more.
    if (index < 0 || index >= count)
        return S_FALSE;
    if (video) {
        const VideoCap& cap = VIDEO_CAPS[index];
        auto* v = reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(caps);
        std::memset(v, 0, sizeof(*v));
        v->guid = FORMAT_VideoInfo;
        v->VideoStandard = 0;
        v->InputSize = {cap.width, cap.height};
        // Each entry has one fixed size, so the smallest and the largest are the same here and for
        // the output below.
        v->MinCroppingSize = v->MaxCroppingSize = v->InputSize;
        v->CropGranularityX = v->CropGranularityY = 1;
        v->CropAlignX = v->CropAlignY = 1;
        v->MinOutputSize = v->MaxOutputSize = v->InputSize;
        v->OutputGranularityX = v->OutputGranularityY = 1;
        v->MinFrameInterval = cap.minInterval;
        v->MaxFrameInterval = cap.maxInterval;
        const LONG bits = cap.width * cap.height * cap.bitCount;
        // The longest interval gives the lowest rate. 640x480 at 16 bits is 4915200 bits a frame:
        // an interval of 2000000 gives 24576000 bits per second, one of 333333 gives 147456147.
        // The 64-bit constant keeps the product from overflowing.
        v->MinBitsPerSecond = static_cast<LONG>(bits * UNITS_PER_SECOND / cap.maxInterval);
        v->MaxBitsPerSecond = static_cast<LONG>(bits * UNITS_PER_SECOND / cap.minInterval);
        *type = MediaType::Video(cap, cap.minInterval).NewTaskMemCopy();
    } else {
        const AudioCap& cap = AUDIO_CAPS[index];
        auto* a = reinterpret_cast<AUDIO_STREAM_CONFIG_CAPS*>(caps);
        std::memset(a, 0, sizeof(*a));
        a->guid = MEDIATYPE_Audio;
        // Equal limits again: an audio entry stands for exactly one format.
        a->MinimumChannels = a->MaximumChannels = cap.channels;
        a->ChannelsGranularity = 1;
        a->MinimumBitsPerSample = a->MaximumBitsPerSample = cap.bitsPerSample;
        a->BitsPerSampleGranularity = 8;
        a->MinimumSampleFrequency = a->MaximumSampleFrequency = cap.sampleRate;
        a->SampleFrequencyGranularity = 1;
        *type = MediaType::Audio(cap).NewTaskMemCopy();
    }
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Has to come before the connection, because the chunk size is settled together with the
// allocator. Only the buffer size is taken; the other members are not used.
STDMETHODIMP OutputPin::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties)
{
    if (properties == nullptr)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (connected != nullptr)
        return VFW_E_ALREADY_CONNECTED;
    // A negative member means "no preference".
    suggestedBuffer = properties->cbBuffer > 0 ? properties->cbBuffer : 0;
    return S_OK;
}

STDMETHODIMP OutputPin::GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties)
{
    if (properties == nullptr)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The properties are known only once a connection has chosen an allocator.
    if (allocator == nullptr)
        return E_FAIL;
    return allocator->GetProperties(properties);
}

// Commits the memory so that GetBuffer can succeed; the thread itself starts in Run.
HRESULT OutputPin::Active()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (allocator == nullptr)
        return S_OK; // an unconnected pin just sits the run out
    return allocator->Commit();
}

HRESULT OutputPin::Run(REFERENCE_TIME start)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (allocator == nullptr)
            return S_OK;
    }
    // A thread that is still joinable belongs to a run that Inactive has not ended, so a second
    // Run changes nothing.
    if (streamer.joinable())
        return S_OK;
    // Both stop signals are still set from the last Inactive. They are cleared before the thread
    // starts, or it would leave at once.
    stopping = false;
    ResetEvent(stopEvent);
    streamer = std::thread([this, start] { Stream(start); });
    return S_OK;
}

// The thread can be in three places: between samples, where it sees the flag; waiting for a due
// time, where the event wakes it; or waiting for a buffer. May be called again, or with no thread
// at all.
void OutputPin::Inactive()
{
    stopping = true;
    if (stopEvent != nullptr)
        SetEvent(stopEvent);
    {
        // Decommitting wakes a streaming thread blocked in GetBuffer.
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (allocator != nullptr)
            allocator->Decommit();
    }
    // Joined after the lock is released: Stream takes the same mutex when it starts, and waiting
    // for it with the lock held would deadlock. A thread that ended by itself also has to be
    // joined before the next Run can start one.
    if (streamer.joinable())
        streamer.join();
}

// Samples are stamped in stream time (from the run's start on the graph clock) and delivered no
// earlier than that time comes, as a real device's would be. A late thread skips ahead rather
// than bursting, as a camera drops the frames it could not deliver.
void OutputPin::Stream(REFERENCE_TIME start)
{
    IMemAllocator* pool = nullptr;
    IMemInputPin* sink = nullptr;
    MediaType type;
    long chunkBytes = 0;
    {
        // The thread takes its own references and its own copy of the type, so the loop needs
        // neither the mutex nor the connection members.
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (allocator == nullptr || input == nullptr)
            return;
        chunkBytes = SampleSize(connectedType.Get());
        pool = allocator;
        pool->AddRef();
        sink = input;
        sink->AddRef();
        type = connectedType;
    }
    // One of these two is null, depending on the kind of pin; the code below uses only the one
    // that fits.
    const VIDEOINFOHEADER* info = VideoInfo(type.Get());
    const WAVEFORMATEX* wave = WaveFormat(type.Get());
    const DWORD chunkFrames = video ? 0 : static_cast<DWORD>(chunkBytes / wave->nBlockAlign);
    // For audio this is the length of a chunk: 960 frames at 48000 Hz are 200000 units, or 20 ms.
    const LONGLONG interval = video ? info->AvgTimePerFrame
                                    : static_cast<LONGLONG>(chunkFrames) * UNITS_PER_SECOND / wave->nSamplesPerSec;
    // Frames carry the capability they were made for, so a recording shows which one was opened.
    const WORD signature = video ? CapabilitySignature(*FindVideoCap(*info), interval) : 0;

    for (LONGLONG index = 0; !stopping; ++index) {
        // Audio time is worked out from the total frame count, not by adding up intervals. 1000
        // frames at 44100 Hz last 226757.4 units, and the lost fraction would add up over a long
        // run.
        const REFERENCE_TIME due = video ? index * interval
                                         : index * static_cast<LONGLONG>(chunkFrames) * UNITS_PER_SECOND / wave->nSamplesPerSec;
        REFERENCE_TIME now = filter.Now() - start;
        // Only video skips. With an interval of 333333 and the clock at 1000000, frame 0 is more
        // than one interval late, so the index jumps to 3, whose time is 999999. The old due time
        // is kept; it is past, so the frame goes out without a wait. Audio sends every chunk,
        // which keeps its samples continuous.
        if (video && now - due > interval)
            index = now / interval;
        bool stopped = false;
        while (now < due) {
            // Rounded up, so a remainder of a single unit waits 1 ms. Rounded down it would be 0,
            // and the loop would spin until the time came.
            const DWORD ms = static_cast<DWORD>((due - now + UNITS_PER_MS - 1) / UNITS_PER_MS);
            if (WaitForSingleObject(stopEvent, ms) == WAIT_OBJECT_0) {
                stopped = true;
                break;
            }
            // The clock is read again because the wait may end before the graph clock reaches the
            // due time.
            now = filter.Now() - start;
        }
        if (stopped)
            break;
        IMediaSample* sample = nullptr;
        // Blocks while the sink holds all the buffers. It fails once Inactive has decommitted the
        // allocator, which is a normal way for the run to end.
        if (FAILED(pool->GetBuffer(&sample, nullptr, nullptr, 0)) || sample == nullptr)
            break;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Taken after any skip, so the stamp belongs to the frame really drawn.
        REFERENCE_TIME sampleStart = index * interval;
        REFERENCE_TIME sampleStop = sampleStart + interval;
        if (video && info->bmiHeader.biCompression == FOURCC_MJPG) {
            // A compressed frame has no fixed length, so the writer is given the buffer's size as
            // its limit and returns what it used.
            const std::size_t length = WriteMjpgFrame(data, static_cast<std::size_t>(sample->GetSize()),
                info->bmiHeader.biWidth, std::abs(info->bmiHeader.biHeight), index, signature);
            sample->SetActualDataLength(static_cast<long>(length));
        } else if (video) {
            FillYuy2Frame(data, info->bmiHeader.biWidth, std::abs(info->bmiHeader.biHeight), index, signature);
            sample->SetActualDataLength(static_cast<long>(info->bmiHeader.biSizeImage));
        } else {
            // The index counts chunks, while the generator and the stamps need frames: chunk 3 of
            // 960 frames starts at frame 2880.
            const LONGLONG first = index * chunkFrames;
            FillPcm16(data, chunkFrames, wave->nChannels, first);
            sample->SetActualDataLength(static_cast<long>(chunkFrames * wave->nBlockAlign));
            sampleStart = first * UNITS_PER_SECOND / wave->nSamplesPerSec;
            // One chunk's stop is computed just as the next one's start, so they meet without a
            // gap or an overlap.
            sampleStop = (first + chunkFrames) * UNITS_PER_SECOND / wave->nSamplesPerSec;
        }
        sample->SetTime(&sampleStart, &sampleStop);
        // No frame or chunk depends on an earlier one, so decoding can begin at any sample.
        sample->SetSyncPoint(TRUE);
        sample->SetDiscontinuity(index == 0 ? TRUE : FALSE);
        const HRESULT hr = sink->Receive(sample);
        // Gives up this thread's hold on the buffer; it returns to the pool when the sink has let
        // go as well.
        sample->Release();
        // S_FALSE also means that the sink wants no more data, so anything but S_OK ends the
        // stream.
        if (hr != S_OK)
            break;
    }
    sink->Release();
    pool->Release();
}

} // namespace VirtualCapture
