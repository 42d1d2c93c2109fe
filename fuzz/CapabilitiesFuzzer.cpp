// A capture filter's pins and their capability data from any input: pin directions and
// categories, media types, IAMStreamConfig records of any reported size and count, media types
// with any format type and format blocks of any length, and any values in them. The real
// CaptureDevice construction walks them (with AudioCaptureSettings/VideoCaptureSettings::
// EnumerateCapabilities), and every settings object it makes is read. No crash, no read out of
// bounds, no leak of a media type, a format block or a COM reference.

#include "FuzzSupport.h"

#include "CaptureDevices/CaptureDevice.h"
#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/IAudioCaptureSettings.h"
#include "CaptureInterfaces/ICaptureSettings.h"
#include "CaptureInterfaces/IVideoCaptureSettings.h"
#include "Format/IFormatCodecAudio.h"
#include "Format/IFormatCodecVideo.h"
#include "Emulation/Device.h"
#include "Emulation/Machine.h"
#include "SafeTypes/DShowMoniker.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace Emulation;

// Draws an index that may be one past the list's end: with three known GUIDs, 0 to 2 pick one of
// them and 3 builds a GUID from the input. Data3 and Data4 of that one stay zero.
GUID PickGuid(FuzzedDataProvider& input, std::initializer_list<GUID> known)
{
    const std::size_t choice = input.ConsumeIntegralInRange<std::size_t>(0, known.size());
    if (choice < known.size())
        return known.begin()[choice];
    GUID guid{};
    guid.Data1 = input.ConsumeIntegral<std::uint32_t>();
    guid.Data2 = input.ConsumeIntegral<std::uint16_t>();
    return guid;
}

// The list must not be empty, as size() - 1 would wrap around. A value listed twice is twice as
// likely.
template <class T>
T Pick(FuzzedDataProvider& input, std::initializer_list<T> values)
{
    return values.begin()[input.ConsumeIntegralInRange<std::size_t>(0, values.size() - 1)];
}

// The fields are read in a fixed order from one byte stream, so moving, adding or removing a read
// changes what saved inputs mean.
Capability ReadCapability(FuzzedDataProvider& input)
{
    Capability c;
    // An exhausted provider yields 0 here, so a capability read after the input ends counts as
    // failing.
    c.fails = input.ConsumeProbability<float>() < 0.1f;
    c.failureHandsOutMediaType = input.ConsumeBool();
    c.formatType = PickGuid(input, {FORMAT_WaveFormatEx, FORMAT_VideoInfo, FORMAT_VideoInfo2});
    c.subtype = PickGuid(input, {MEDIASUBTYPE_PCM, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_NV12});
    // Left at its default half the time. Up to 300 bytes covers blocks both shorter and longer
    // than a WAVEFORMATEX (18 bytes) or a VIDEOINFOHEADER (88).
    if (input.ConsumeBool())
        c.formatBlockSize = input.ConsumeIntegralInRange<ULONG>(0, 300);
    c.channels = input.ConsumeIntegral<WORD>();
    c.sampleRate = input.ConsumeIntegral<DWORD>();
    c.bitsPerSample = input.ConsumeIntegral<WORD>();
    // Braced lists are evaluated left to right, so the first value is read first. Nothing sorts
    // the pair, so the first may exceed the second.
    c.channelRange = {input.ConsumeIntegral<ULONG>(), input.ConsumeIntegral<ULONG>()};
    c.sampleRateRange = {input.ConsumeIntegral<ULONG>(), input.ConsumeIntegral<ULONG>()};
    c.bitsRange = {input.ConsumeIntegral<ULONG>(), input.ConsumeIntegral<ULONG>()};
    c.width = input.ConsumeIntegral<LONG>();
    c.height = input.ConsumeIntegral<LONG>();
    c.minWidth = input.ConsumeIntegral<LONG>();
    c.minHeight = input.ConsumeIntegral<LONG>();
    c.minFrameInterval = input.ConsumeIntegral<LONGLONG>();
    c.maxFrameInterval = input.ConsumeIntegral<LONGLONG>();
    return c;
}

Pin ReadPin(FuzzedDataProvider& input)
{
    Pin pin;
    pin.name = input.ConsumeRandomLengthString(16);
    if (input.ConsumeBool())
        pin.id.reset();
    pin.direction = input.ConsumeProbability<float>() < 0.9f ? PinDirection::Output : PinDirection::Input;
    // Capture stands three times among six entries, so about half the pins get it.
    pin.category = Pick(input, {PinCategory::Capture, PinCategory::Capture, PinCategory::Capture,
                                   PinCategory::Preview, PinCategory::NoPropertySet, PinCategory::QueryFails});
    pin.mediaTypesEnumerable = input.ConsumeProbability<float>() < 0.95f;
    const int types = input.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < types; ++i)
        pin.mediaTypes.push_back(PickGuid(input, {MEDIATYPE_Audio, MEDIATYPE_Video}));
    if (input.ConsumeProbability<float>() < 0.9f) {
        StreamConfig config;
        config.record = input.ConsumeBool() ? RecordKind::Audio : RecordKind::Video;
        config.countFails = input.ConsumeProbability<float>() < 0.05f;
        // Drawn apart from the number of capabilities added below, so the reported count can be
        // negative, too small or too large: 40 may be reported where 3 exist.
        if (input.ConsumeProbability<float>() < 0.2f)
            config.reportedCount = input.ConsumeIntegralInRange(-4, 40);
        if (input.ConsumeProbability<float>() < 0.3f)
            config.recordSize = input.ConsumeIntegralInRange(-8, 300);
        const int count = input.ConsumeIntegralInRange(0, 12);
        // Stops once the input is used up, so that a short input does not pad the list with
        // identical records.
        for (int i = 0; i < count && input.remaining_bytes() > 0; ++i)
            config.capabilities.push_back(ReadCapability(input));
        pin.streamConfig = std::move(config);
    }
    return pin;
}

class Collector : public Quenda::Kestrix::DShow::Moniker::IEnumerator {
public:
    bool OnMoniker(const Quenda::Kestrix::DShow::Moniker& moniker, std::uint32_t) override
    {
        // The device is built during the enumeration but kept, so that its settings can be read
        // after Enumerate has returned.
        devices.push_back(Quenda::Kestrix::DShow::CaptureDevice::Create(moniker));
        return false;
    }
    std::vector<boost::intrusive_ptr<Quenda::Kestrix::DShow::ICaptureDeviceDShow>> devices;
};

// Everything a host reads of a device and its settings.
void ReadAll(Quenda::Kestrix::ICaptureDevice& device)
{
    using namespace Quenda::Kestrix;
    const std::uint32_t all = CaptureType::CAPTURE_TYPE_AUDIO | CaptureType::CAPTURE_TYPE_VIDEO |
        CaptureType::CAPTURE_TYPE_DEFAULT;
    (void)device.GetName();
    (void)device.GetId();
    (void)device.GetType();
    for (const boost::intrusive_ptr<ICaptureSettings>& settings : device.GetSettings(all)) {
        (void)settings->GetDisplayName();
        (void)settings->GetType();
        if (auto* audio = dynamic_cast<IAudioCaptureSettings*>(settings.get()))
            (void)audio->GetFormat();
        if (auto* video = dynamic_cast<IVideoCaptureSettings*>(settings.get())) {
            (void)video->GetFormat();
            // Sets every rate the settings report back on them, so the setter runs on their own
            // values.
            for (const auto& rate : video->GetFrameRates())
                video->SetFrameRate(rate);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Quenda::Fuzz::InitializeQuietProcess();
    return 0;
}

// Builds one device from the input, registers it with the shared machine, finds it again through
// moniker enumeration and reads all it offers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    Device device;
    device.category = input.ConsumeBool() ? Category::Video : Category::Audio;
    device.friendlyName = "Fuzzed";
    device.displayName = std::string("@device:pnp:fuzzed");
    const int pins = input.ConsumeIntegralInRange(1, 3);
    for (int i = 0; i < pins; ++i)
        device.pins.push_back(ReadPin(input));

    Machine& machine = Machine::Instance();
    machine.AddDevice(std::move(device));
    {
        // The inner block ends the collector, and with it the device references it holds, before
        // the machine is reset and leaks are looked for; references still held then could pass for
        // leaks.
        Collector collector;
        Quenda::Kestrix::DShow::Moniker::Enumerate(collector, 0xffffffffu);
        for (const auto& found : collector.devices)
            ReadAll(*found);
    }
    // The machine is one instance shared by successive inputs, so this device has to go before the
    // next run adds its own.
    machine.Reset();
    Quenda::Fuzz::RequireNothingLeaked("capabilities");
    return 0;
}
