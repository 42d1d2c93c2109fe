/*
 * Declares the call contract between code that talks to capture devices and the objects that stand
 * behind it. A caller starts with a device enumerator, takes monikers from it, binds one to a
 * property store or a filter, then walks the filter's pins and their media types, stream
 * capabilities and properties. The filter can also be put into a graph, and a capture graph
 * builder attached to that graph finds crossbar and tuner interfaces. Pure virtual methods must be
 * supplied by the implementing object, while the rest fail by default. Interfaces form
 * single-inheritance chains, and the IIDs at the end are what QueryInterface compares.
 */
#pragma once

// The COM and DirectShow interfaces the plug-in calls, with the SDK's names and slot order. Slots
// the plug-in never calls keep their place in the vtable and answer E_NOTIMPL by default.

#include "Platform/emul/DShowTypes.h"

// Names used below only through pointers, so incomplete types are enough. Some, such as IPin and
// IEnumPins, are defined further down and must be declared here because earlier interfaces mention
// them.
struct IStream;
struct IBindCtx;
struct IEnumMoniker;
struct IReferenceClock;
struct IFilterGraph;
struct IEnumFilters;
struct IFileSinkFilter;
struct IAMCopyCaptureFileProgress;
struct IAMTunerNotification;
struct FILETIME;
struct ULARGE_INTEGER;
struct FILTER_INFO;
struct IPin;
struct IEnumPins;
struct IEnumMediaTypes;

// E_NOTIMPL is 0x80004001, negative as a 32-bit HRESULT, so FAILED() is true for a default body.
// Default bodies leave output arguments untouched, so a caller must not read them after such a
// failure.
struct IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID*) { return E_NOTIMPL; }
};

struct IPersistStream : IPersist {
    virtual HRESULT IsDirty() { return E_NOTIMPL; }
    virtual HRESULT Load(IStream*) { return E_NOTIMPL; }
    virtual HRESULT Save(IStream*, BOOL) { return E_NOTIMPL; }
    virtual HRESULT GetSizeMax(ULARGE_INTEGER*) { return E_NOTIMPL; }
};

// Base slots come first: three from IUnknown, one from IPersist and four from IPersistStream,
// which puts BindToObject at zero-based slot 8 and GetDisplayName at 20. Inserting or moving a
// method here or in a base shifts every later slot.
struct IMoniker : IPersistStream {
    // Binding to the object yields the device's filter, whereas BindToStorage yields its stored
    // properties. The two can differ in outcome: a moniker whose device has been removed still
    // reads its names but no longer binds the filter.
    virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** object) = 0;
    virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID riid, void** object) = 0;
    virtual HRESULT Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**) { return E_NOTIMPL; }
    virtual HRESULT ComposeWith(IMoniker*, BOOL, IMoniker**) { return E_NOTIMPL; }
    virtual HRESULT Enum(BOOL, IEnumMoniker**) { return E_NOTIMPL; }
    virtual HRESULT IsEqual(IMoniker*) { return E_NOTIMPL; }
    virtual HRESULT Hash(DWORD*) { return E_NOTIMPL; }
    virtual HRESULT IsRunning(IBindCtx*, IMoniker*, IMoniker*) { return E_NOTIMPL; }
    virtual HRESULT GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) { return E_NOTIMPL; }
    virtual HRESULT Inverse(IMoniker**) { return E_NOTIMPL; }
    virtual HRESULT CommonPrefixWith(IMoniker*, IMoniker**) { return E_NOTIMPL; }
    virtual HRESULT RelativePathTo(IMoniker*, IMoniker**) { return E_NOTIMPL; }
    // The text is task memory: the caller frees it through the task allocator.
    virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* displayName) = 0;
    virtual HRESULT ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) { return E_NOTIMPL; }
    virtual HRESULT IsSystemMoniker(DWORD*) { return E_NOTIMPL; }
};

struct IEnumMoniker : IUnknown {
    // COM enumerators return S_OK only when all count items were delivered and S_FALSE when fewer
    // were. S_FALSE is 1, so SUCCEEDED() accepts it; a loop has to compare with S_OK to stop at
    // the end. Items handed out are counted references the caller releases.
    virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG) { return E_NOTIMPL; }
    virtual HRESULT Reset() { return E_NOTIMPL; }
    virtual HRESULT Clone(IEnumMoniker**) { return E_NOTIMPL; }
};

// An empty category passes SUCCEEDED() although there is no enumerator, so callers need to test
// for S_OK or check the pointer before calling Next.
struct ICreateDevEnum : IUnknown {
    // S_FALSE with no enumerator for a category without devices.
    virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** enumerator, DWORD flags) = 0;
};

struct IMediaFilter : IPersist {
    virtual HRESULT Stop() { return E_NOTIMPL; }
    virtual HRESULT Pause() { return E_NOTIMPL; }
    virtual HRESULT Run(REFERENCE_TIME) { return E_NOTIMPL; }
    // The state is a plain int here where the SDK uses an enum. An override must be written with
    // int*, otherwise it hides this method and the slot keeps answering E_NOTIMPL; marking it
    // override makes the compiler catch that.
    virtual HRESULT GetState(DWORD, int*) { return E_NOTIMPL; }
    virtual HRESULT SetSyncSource(IReferenceClock*) { return E_NOTIMPL; }
    virtual HRESULT GetSyncSource(IReferenceClock**) { return E_NOTIMPL; }
};

struct IBaseFilter : IMediaFilter {
    // The usual way from a bound filter to its pins. The enumerator is a counted reference,
    // separate from the filter's own.
    virtual HRESULT EnumPins(IEnumPins** enumerator) = 0;
    virtual HRESULT FindPin(LPCWSTR, IPin**) { return E_NOTIMPL; }
    virtual HRESULT QueryFilterInfo(FILTER_INFO*) { return E_NOTIMPL; }
    virtual HRESULT JoinFilterGraph(IFilterGraph*, LPCWSTR) { return E_NOTIMPL; }
    virtual HRESULT QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }
};

struct IEnumPins : IUnknown {
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG) { return E_NOTIMPL; }
    virtual HRESULT Reset() { return E_NOTIMPL; }
    virtual HRESULT Clone(IEnumPins**) { return E_NOTIMPL; }
};

struct IPin : IUnknown {
    virtual HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) { return E_NOTIMPL; }
    virtual HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return E_NOTIMPL; }
    virtual HRESULT Disconnect() { return E_NOTIMPL; }
    virtual HRESULT ConnectedTo(IPin**) { return E_NOTIMPL; }
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE*) { return E_NOTIMPL; }
    // pFilter of the filled PIN_INFO is a counted reference the caller releases.
    virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
    // Direction tells capture outputs from inputs without the filter reference that QueryPinInfo
    // hands out and the caller would have to release.
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    // The id is task memory, freed with CoTaskMemFree.
    virtual HRESULT QueryId(LPWSTR* id) = 0;
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE*) { return E_NOTIMPL; }
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** enumerator) = 0;
    virtual HRESULT QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
    virtual HRESULT EndOfStream() { return E_NOTIMPL; }
    virtual HRESULT BeginFlush() { return E_NOTIMPL; }
    virtual HRESULT EndFlush() { return E_NOTIMPL; }
    virtual HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return E_NOTIMPL; }
};

struct IEnumMediaTypes : IUnknown {
    // Each media type returned is task memory owned by the caller. Its format block has to be
    // freed before the structure, because the structure holds the only pointer to it, and a
    // non-null pUnk has to be released.
    virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** mediaTypes, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG) { return E_NOTIMPL; }
    virtual HRESULT Reset() { return E_NOTIMPL; }
    virtual HRESULT Clone(IEnumMediaTypes**) { return E_NOTIMPL; }
};

struct IAMStreamConfig : IUnknown {
    virtual HRESULT SetFormat(AM_MEDIA_TYPE*) { return E_NOTIMPL; }
    virtual HRESULT GetFormat(AM_MEDIA_TYPE**) { return E_NOTIMPL; }
    // Call this first: count bounds the index for GetStreamCaps and size tells how large the caps
    // buffer must be. With a count of 3 the valid indices are 0, 1 and 2.
    virtual HRESULT GetNumberOfCapabilities(int* count, int* size) = 0;
    // Writes one capability record of the size GetNumberOfCapabilities reported.
    virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mediaType, BYTE* caps) = 0;
};

struct IKsPropertySet : IUnknown {
    virtual HRESULT Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) { return E_NOTIMPL; }
    // The property is chosen by set and id together. propertySize is the capacity of propertyData
    // in bytes and returned receives the bytes written; a property whose value is a GUID needs 4 +
    // 2 + 2 + 8 = 16.
    virtual HRESULT Get(REFGUID propertySet, DWORD propertyId, LPVOID instanceData,
        DWORD instanceSize, LPVOID propertyData, DWORD propertySize, DWORD* returned) = 0;
    virtual HRESULT QuerySupported(REFGUID, DWORD, DWORD*) { return E_NOTIMPL; }
};

struct IFilterGraph : IUnknown {
    // A DirectShow graph keeps its own reference to an added filter, so the filter outlives the
    // caller's Release for as long as the graph holds it.
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter*) { return E_NOTIMPL; }
    virtual HRESULT EnumFilters(IEnumFilters**) { return E_NOTIMPL; }
    virtual HRESULT FindFilterByName(LPCWSTR, IBaseFilter**) { return E_NOTIMPL; }
    virtual HRESULT ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) { return E_NOTIMPL; }
    virtual HRESULT Reconnect(IPin*) { return E_NOTIMPL; }
    virtual HRESULT Disconnect(IPin*) { return E_NOTIMPL; }
    virtual HRESULT SetDefaultSyncSource() { return E_NOTIMPL; }
};

// IFilterGraph contributes eight slots after IUnknown's three, so Connect sits at zero-based slot
// 11. A graph object can therefore be passed wherever an IFilterGraph is expected without
// adjusting the pointer.
struct IGraphBuilder : IFilterGraph {
    virtual HRESULT Connect(IPin*, IPin*) { return E_NOTIMPL; }
    virtual HRESULT Render(IPin*) { return E_NOTIMPL; }
    virtual HRESULT RenderFile(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
    virtual HRESULT AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) { return E_NOTIMPL; }
    virtual HRESULT SetLogFile(DWORD_PTR) { return E_NOTIMPL; }
    virtual HRESULT Abort() { return E_NOTIMPL; }
    virtual HRESULT ShouldOperationContinue() { return E_NOTIMPL; }
};

struct ICaptureGraphBuilder2 : IUnknown {
    // Attaches the graph the builder works on. In DirectShow this comes before searching or
    // rendering with the builder.
    virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
    virtual HRESULT GetFiltergraph(IGraphBuilder**) { return E_NOTIMPL; }
    virtual HRESULT SetOutputFileName(const GUID*, LPCOLESTR, IBaseFilter**, IFileSinkFilter**) { return E_NOTIMPL; }
    // Category and type are pointers rather than references so that null can leave that criterion
    // open. The object comes back as the interface named by riid, counted, and the caller releases
    // it.
    virtual HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter,
        REFIID riid, void** object) = 0;
    virtual HRESULT RenderStream(const GUID*, const GUID*, IUnknown*, IBaseFilter*, IBaseFilter*) { return E_NOTIMPL; }
    virtual HRESULT ControlStream(const GUID*, const GUID*, IBaseFilter*, REFERENCE_TIME*,
        REFERENCE_TIME*, WORD, WORD) { return E_NOTIMPL; }
    virtual HRESULT AllocCapFile(LPCOLESTR, DWORDLONG) { return E_NOTIMPL; }
    virtual HRESULT CopyCaptureFile(LPOLESTR, LPOLESTR, int, IAMCopyCaptureFileProgress*) { return E_NOTIMPL; }
    virtual HRESULT FindPin(IUnknown*, PIN_DIRECTION, const GUID*, const GUID*, BOOL, int, IPin**) { return E_NOTIMPL; }
};

// None of the crossbar methods is pure, so the compiler does not report one an implementation
// leaves out; it simply fails at run time. The unnamed LONG pairs follow the SDK order, output
// before input, in get_PinCounts, CanRoute, Route and get_IsRoutedTo, and swapping them still
// compiles.
struct IAMCrossbar : IUnknown {
    virtual HRESULT get_PinCounts(LONG*, LONG*) { return E_NOTIMPL; }
    virtual HRESULT CanRoute(LONG, LONG) { return E_NOTIMPL; }
    virtual HRESULT Route(LONG, LONG) { return E_NOTIMPL; }
    virtual HRESULT get_IsRoutedTo(LONG, LONG*) { return E_NOTIMPL; }
    virtual HRESULT get_CrossbarPinInfo(BOOL, LONG, LONG*, LONG*) { return E_NOTIMPL; }
};

// As with the crossbar, only IUnknown's methods are pure here. The tuner mode is passed as int
// instead of the SDK's enum, and overrides have to match that.
struct IAMTuner : IUnknown {
    virtual HRESULT put_Channel(LONG, LONG, LONG) { return E_NOTIMPL; }
    virtual HRESULT get_Channel(LONG*, LONG*, LONG*) { return E_NOTIMPL; }
    virtual HRESULT ChannelMinMax(LONG*, LONG*) { return E_NOTIMPL; }
    virtual HRESULT put_CountryCode(LONG) { return E_NOTIMPL; }
    virtual HRESULT get_CountryCode(LONG*) { return E_NOTIMPL; }
    virtual HRESULT put_TuningSpace(LONG) { return E_NOTIMPL; }
    virtual HRESULT get_TuningSpace(LONG*) { return E_NOTIMPL; }
    virtual HRESULT Logon(HANDLE) { return E_NOTIMPL; }
    virtual HRESULT Logout() { return E_NOTIMPL; }
    virtual HRESULT SignalPresent(LONG*) { return E_NOTIMPL; }
    virtual HRESULT put_Mode(int) { return E_NOTIMPL; }
    virtual HRESULT get_Mode(int*) { return E_NOTIMPL; }
    virtual HRESULT GetAvailableModes(LONG*) { return E_NOTIMPL; }
    virtual HRESULT RegisterNotificationCallBack(IAMTunerNotification*, LONG) { return E_NOTIMPL; }
    virtual HRESULT UnRegisterNotificationCallBack(IAMTunerNotification*) { return E_NOTIMPL; }
};

// Extends IAMTuner, so its slots follow the channel and tuning ones and a single pointer serves
// both. An object that answers IID_IAMTVTuner should also answer IID_IAMTuner.
struct IAMTVTuner : IAMTuner {
    virtual HRESULT get_AvailableTVFormats(LONG*) { return E_NOTIMPL; }
    virtual HRESULT get_TVFormat(LONG*) { return E_NOTIMPL; }
    virtual HRESULT AutoTune(LONG, LONG*) { return E_NOTIMPL; }
    virtual HRESULT StoreAutoTune() { return E_NOTIMPL; }
    virtual HRESULT get_NumInputConnections(LONG*) { return E_NOTIMPL; }
    virtual HRESULT put_InputType(LONG, int) { return E_NOTIMPL; }
    virtual HRESULT get_InputType(LONG, int*) { return E_NOTIMPL; }
    virtual HRESULT put_ConnectInput(LONG) { return E_NOTIMPL; }
    virtual HRESULT get_ConnectInput(LONG*) { return E_NOTIMPL; }
    virtual HRESULT get_VideoFrequency(LONG*) { return E_NOTIMPL; }
    virtual HRESULT get_AudioFrequency(LONG*) { return E_NOTIMPL; }
};

// Being inline constexpr, these can be included in many source files without duplicate definitions
// and need no GUID library at link time. QueryInterface does not follow C++ inheritance: an
// IMoniker object has to compare against IID_IPersist and IID_IPersistStream itself to answer for
// its bases.
inline constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IPersistStream = {0x00000109, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IMoniker = {0x0000000F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IEnumMoniker = {0x00000102, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ICreateDevEnum = {0x29840822, 0x5B84, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
// The filter, pin and graph IIDs differ only in Data1, for example 0x56A86891 for IPin and
// 0x56A86892 for IEnumPins. One wrong digit can silently name another interface, and the caller
// would then use the wrong vtable.
inline constexpr IID IID_IMediaFilter = {0x56A86899, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IBaseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IEnumPins = {0x56A86892, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IPin = {0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IEnumMediaTypes = {0x89C31040, 0x846B, 0x11CE, {0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr IID IID_IAMStreamConfig = {0xC6E13340, 0x30AC, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
inline constexpr IID IID_IKsPropertySet = {0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};
inline constexpr IID IID_IFilterGraph = {0x56A8689F, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_ICaptureGraphBuilder2 = {0x93E5A4E0, 0x2D50, 0x11D2, {0xAB, 0xFA, 0x00, 0xA0, 0xC9, 0xC6, 0xE3, 0x8D}};
inline constexpr IID IID_IAMCrossbar = {0xC6E13380, 0x30AC, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
inline constexpr IID IID_IAMTuner = {0x211A8761, 0x03AC, 0x11D1, {0x8D, 0x13, 0x00, 0xAA, 0x00, 0xBD, 0x83, 0x39}};
inline constexpr IID IID_IAMTVTuner = {0x211A8766, 0x03AC, 0x11D1, {0x8D, 0x13, 0x00, 0xAA, 0x00, 0xBD, 0x83, 0x39}};
