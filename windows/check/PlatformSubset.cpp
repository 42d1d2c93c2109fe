// Every platform name the plug-in relies on, in one place, so that the Windows compile check
// proves the SDK has each of them with the shape the emulated declarations give it; the platform
// tests compile it against the emulated declarations. Nothing here runs, and nothing ships.

#include "Platform/DShow.h"

namespace {

[[maybe_unused]] const GUID* const guids[] = {&CLSID_SystemDeviceEnum, &CLSID_VideoInputDeviceCategory,
    &CLSID_AudioInputDeviceCategory, &CLSID_CaptureGraphBuilder2, &CLSID_FilterGraph, &IID_IUnknown,
    &IID_IMalloc, &IID_IMoniker, &IID_IEnumMoniker, &IID_IPropertyBag, &IID_ICreateDevEnum, &IID_IBaseFilter,
    &IID_IEnumPins, &IID_IPin, &IID_IEnumMediaTypes, &IID_IAMStreamConfig, &IID_IKsPropertySet,
    &IID_ICaptureGraphBuilder2, &IID_IGraphBuilder, &IID_IAMCrossbar, &IID_IAMTVTuner, &IID_ISpecifyPropertyPages,
    &MEDIATYPE_Audio, &MEDIATYPE_Video, &MEDIATYPE_Interleaved, &FORMAT_WaveFormatEx, &FORMAT_VideoInfo,
    &FORMAT_VideoInfo2, &PIN_CATEGORY_CAPTURE, &PIN_CATEGORY_PREVIEW, &AMPROPSETID_Pin, &LOOK_UPSTREAM_ONLY};

// Record sizes the capability readers compare against.
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX");
static_assert(sizeof(AUDIO_STREAM_CONFIG_CAPS) == 52, "AUDIO_STREAM_CONFIG_CAPS");
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128, "VIDEO_STREAM_CONFIG_CAPS");
static_assert(sizeof(VIDEOINFOHEADER) == 88, "VIDEOINFOHEADER");
static_assert(sizeof(GUID) == 16, "GUID");

[[maybe_unused]] void Shapes(IAMStreamConfig* config, ICaptureGraphBuilder2* builder, IGraphBuilder* graph,
    ISpecifyPropertyPages* pages, IMalloc* malloc, VARIANT* value)
{
    int count = 0;
    int size = 0;
    AM_MEDIA_TYPE* mediaType = nullptr;
    BYTE record[sizeof(VIDEO_STREAM_CONFIG_CAPS)] = {};
    config->GetNumberOfCapabilities(&count, &size);
    config->GetStreamCaps(0, &mediaType, record);
    builder->SetFiltergraph(graph);
    void* found = nullptr;
    builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, nullptr, IID_IAMCrossbar, &found);
    builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, nullptr, IID_IAMTVTuner, &found);
    graph->AddFilter(nullptr, L"name");
    CAUUID uuids = {0, nullptr};
    pages->GetPages(&uuids);
    IUnknown* objects[] = {pages};
    OleCreatePropertyFrame(GetActiveWindow(), 0, 0, L"caption", 1, objects, uuids.cElems, uuids.pElems, 0, 0, nullptr);
    CoTaskMemFree(CoTaskMemAlloc(1));
    malloc->Free(nullptr);
    IMalloc* allocator = nullptr;
    CoGetMalloc(MEMCTX_TASK, &allocator);
    BSTR text = SysAllocString(L"text");
    SysFreeString(text);
    VariantInit(value);
    VariantClear(value);
    PIN_INFO info = {nullptr, PINDIR_OUTPUT, {0}};
    (void)info;
    (void)CLSCTX_INPROC_HANDLER;
    (void)COINIT_APARTMENTTHREADED;
    (void)AMPROPERTY_PIN_CATEGORY;
    (void)VT_BSTR;
}

} // namespace
