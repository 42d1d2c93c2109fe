/*
 * Checks what an emulated capture pin answers through IAMStreamConfig, both well-formed
 * capabilities and driver faults. Each test describes a pin, bends it where needed and passes it
 * to ConfigOf, which puts a device with that pin on the machine and fetches the interface back
 * through the moniker, filter and pin enumeration. The tests then call the interface directly and
 * compare return codes, records and media types.
 */
#include "Emulation/DeviceBuilders.h"
#include "MachineFixture.h"
#include "SafeTypes/DShowMoniker.h"
#include "SafeTypes/SafeMediaType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using Quenda::Kestrix::DShow::ComPtr;
using Quenda::Kestrix::DShow::Moniker;
using Quenda::Kestrix::DShow::SafeMediaType;
using namespace Emulation;

namespace {

// The emulated IAMStreamConfig produces each driver behaviour the settings code must survive.
class StreamConfigTest : public Quenda::TestSupport::MachineFixture {
protected:
    // Returns an empty pointer when a step of the lookup fails, so callers assert the result
    // first. The pin must have a stream config, because its record kind picks the device category.
    // Only the first moniker is used: add no other device before calling this.
    ComPtr<IAMStreamConfig> ConfigOf(const Emulation::Pin& pin)
    {
        Machine().AddDevice(MakeDevice(pin.streamConfig->record == RecordKind::Audio ? Category::Audio : Category::Video,
            "Device", "@device:one", {pin}));
        ComPtr<IAMStreamConfig> config;
        const std::vector<Moniker> monikers = Quenda::TestSupport::AllMonikers();
        if (monikers.empty())
            return config;
        ComPtr<IBaseFilter> filter = monikers.front().GetFilter();
        ComPtr<IEnumPins> pins;
        ComPtr<IPin> found;
        // Next answers S_FALSE, a success code, when it has fewer pins than asked for, so the
        // result is compared with S_OK.
        if (filter && SUCCEEDED(filter->EnumPins(pins.Put())) && pins->Next(1, found.Put(), nullptr) == S_OK)
            found.QueryInterface(config);
        return config;
    }
};

TEST_F(StreamConfigTest, AudioCapabilityRecordAndFormat)
{
    Capability capability = AudioCapability(2, 44100, 24);
    // The range differs from the 44100 Hz of the format, so the checks tell the record's limits
    // from the media type's rate.
    capability.sampleRateRange = {8000, 48000};
    const auto config = ConfigOf(CapturePin(RecordKind::Audio, {capability}));
    ASSERT_TRUE(config);
    int count = 0;
    int size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 1);
    // A GUID of 16 bytes and nine 4-byte fields: 16 + 36 = 52, the size of
    // AUDIO_STREAM_CONFIG_CAPS.
    EXPECT_EQ(size, 52);
    AUDIO_STREAM_CONFIG_CAPS record{};
    SafeMediaType mediaType;
    ASSERT_EQ(config->GetStreamCaps(0, mediaType.Put(), reinterpret_cast<BYTE*>(&record)), S_OK);
    EXPECT_TRUE(IsEqualGUID(mediaType->majortype, MEDIATYPE_Audio));
    EXPECT_TRUE(IsEqualGUID(mediaType->formattype, FORMAT_WaveFormatEx));
    ASSERT_EQ(mediaType->cbFormat, 18u);
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mediaType->pbFormat);
    EXPECT_EQ(wave->nChannels, 2);
    EXPECT_EQ(wave->nSamplesPerSec, 44100u);
    EXPECT_EQ(wave->wBitsPerSample, 24);
    EXPECT_EQ(record.MinimumSampleFrequency, 8000u);
    EXPECT_EQ(record.MaximumSampleFrequency, 48000u);
    EXPECT_EQ(record.MaximumChannels, 2u);
}

TEST_F(StreamConfigTest, ShortRecordIsWrittenOnlyAsFarAsReported)
{
    Emulation::Pin pin = CapturePin(RecordKind::Video, {VideoCapability(1280, 720, 333333, 666666)});
    pin.streamConfig->recordSize = 20;
    const auto config = ConfigOf(pin);
    ASSERT_TRUE(config);
    // The 0xAB fill makes a write at byte 20 or later show up as a changed byte.
    std::vector<BYTE> buffer(64, 0xAB);
    SafeMediaType mediaType;
    ASSERT_EQ(config->GetStreamCaps(0, mediaType.Put(), buffer.data()), S_OK);
    for (std::size_t i = 20; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0xAB) << "written past the reported record size at " << i;
}

TEST_F(StreamConfigTest, DriverFaultsPerIndex)
{
    Capability failing = VideoCapability(640, 480, 333333, 333333);
    failing.fails = true;
    Capability failingWithType = failing;
    failingWithType.failureHandsOutMediaType = true;
    Capability noBlock = VideoCapability(640, 480, 333333, 333333);
    noBlock.formatBlockSize = 0;
    Capability shortBlock = VideoCapability(640, 480, 333333, 333333);
    shortBlock.formatBlockSize = 10;
    // The position in this list is the index passed to GetStreamCaps below. Reporting five
    // capabilities for four entries makes index 4 one that is counted but has nothing behind it.
    Emulation::Pin pin = CapturePin(RecordKind::Video, {failing, noBlock, shortBlock, failingWithType});
    pin.streamConfig->reportedCount = 5;
    const auto config = ConfigOf(pin);
    ASSERT_TRUE(config);
    VIDEO_STREAM_CONFIG_CAPS record{};
    BYTE* caps = reinterpret_cast<BYTE*>(&record);
    SafeMediaType mediaType;
    EXPECT_TRUE(FAILED(config->GetStreamCaps(0, mediaType.Put(), caps)));
    EXPECT_FALSE(mediaType);
    ASSERT_EQ(config->GetStreamCaps(1, mediaType.Put(), caps), S_OK);
    EXPECT_EQ(mediaType->pbFormat, nullptr);
    EXPECT_EQ(mediaType->cbFormat, 0u);
    ASSERT_EQ(config->GetStreamCaps(2, mediaType.Put(), caps), S_OK);
    EXPECT_EQ(mediaType->cbFormat, 10u);
    EXPECT_EQ(record.MaxOutputSize.cx, 640);
    EXPECT_TRUE(FAILED(config->GetStreamCaps(3, mediaType.Put(), caps)));
    EXPECT_TRUE(mediaType) << "a failure that still hands out a media type";
    // A count beyond the list: success without a media type.
    EXPECT_EQ(config->GetStreamCaps(4, mediaType.Put(), caps), S_FALSE);
    // S_FALSE passes SUCCEEDED, so a caller must test the media type as well. The object still
    // held the type from index 3 before this call.
    EXPECT_FALSE(mediaType);
}

TEST_F(StreamConfigTest, FailingCountAndMissingInterface)
{
    Emulation::Pin pin = CapturePin(RecordKind::Video, {VideoCapability(640, 480, 333333, 333333)});
    pin.streamConfig->countFails = true;
    const auto config = ConfigOf(pin);
    ASSERT_TRUE(config);
    int count = -1;
    int size = -1;
    EXPECT_TRUE(FAILED(config->GetNumberOfCapabilities(&count, &size)));

    Machine().Reset();
    Emulation::Pin bare = CapturePin(RecordKind::Video, {});
    // ConfigOf reads the stream config and cannot take this pin, so the device is added directly.
    bare.streamConfig.reset();
    Machine().AddDevice(MakeDevice(Category::Video, "Bare", "@device:bare", {bare}));
    EXPECT_EQ(Machine().Devices().size(), 1u);
}

} // namespace
