/*
 * Checks that a video unit joins a device only with settings that belong to it, and that the
 * searches over a list of units return the first pair that fits. A missing half gives an
 * incomplete unit without an exception, while settings of another device raise std::logic_error.
 * The searches let that exception through to their caller.
 */
#include "CaptureSession/CaptureUnits.h"

#include "FakeCapture.h"

#include "CaptureInterfaces/CaptureType.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Quenda;
using namespace Quenda::Kestrix;
using namespace Quenda::Kestrix::DShow;
using Quenda::TestSupport::FakeAudioSettings;
using Quenda::TestSupport::FakeDevice;
using Quenda::TestSupport::FakeVideoSettings;

namespace {

// Both cameras get settings of equal values, so a refusal must come from which device the settings
// belong to, not from size or rate.
struct TwoCameras {
    boost::intrusive_ptr<FakeVideoSettings> firstSettings = FakeVideoSettings::Create(640, 480, 30);
    boost::intrusive_ptr<FakeVideoSettings> secondSettings = FakeVideoSettings::Create(640, 480, 30);
    boost::intrusive_ptr<FakeDevice> first =
        FakeDevice::Create(CaptureType::CAPTURE_TYPE_VIDEO, "First", "first", {firstSettings});
    boost::intrusive_ptr<FakeDevice> second =
        FakeDevice::Create(CaptureType::CAPTURE_TYPE_VIDEO, "Second", "second", {secondSettings});
};

TEST(CaptureUnit, SettingsOfAnotherDeviceAreRefusedWithTheCallStack)
{
    TwoCameras cameras;
    try {
        VideoCaptureUnit unit(cameras.first, cameras.secondSettings);
        FAIL() << "accepted another device's settings";
    } catch (const std::logic_error& error) {
        const std::string text = error.what();
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(text.rfind("Incompatible device and settings\n", 0), 0u) << text;
        // Only the presence of text after the message is checked, since a stack's content varies
        // by build.
        EXPECT_GT(text.size(), std::string("Incompatible device and settings\n").size());
    }
}

TEST(CaptureUnit, OwnSettingsOrADefaultCopyAreAccepted)
{
    TwoCameras cameras;
    EXPECT_TRUE(VideoCaptureUnit(cameras.first, cameras.firstSettings).IsComplete());
    // 1920x1080 at 60 is not in the camera's list; the last argument is what gets it accepted.
    EXPECT_TRUE(VideoCaptureUnit(cameras.first, FakeVideoSettings::Create(1920, 1080, 60, true)).IsComplete());
    EXPECT_FALSE(VideoCaptureUnit(cameras.first, nullptr).IsComplete());
    EXPECT_FALSE(VideoCaptureUnit(nullptr, cameras.firstSettings).IsComplete());
}

TEST(FindCaptureUnit, TakesTheFirstQualifyingPairOfEachKind)
{
    TwoCameras cameras;
    const boost::intrusive_ptr<FakeAudioSettings> audioSettings = FakeAudioSettings::Create(2, 48000, 16);
    const boost::intrusive_ptr<FakeDevice> microphone =
        FakeDevice::Create(CaptureType::CAPTURE_TYPE_AUDIO, "Microphone", "mic", {audioSettings});
    // Video passes over entries 0 to 2 and stops at 3, though 5 fits too; audio stops at 4.
    const CaptureUnits units{
        {nullptr, cameras.firstSettings},
        {cameras.first, nullptr},
        {microphone, cameras.firstSettings}, // an audio device is no video unit
        {cameras.second, cameras.secondSettings},
        {microphone, audioSettings},
        {cameras.first, cameras.firstSettings},
    };
    const VideoCaptureUnit video = FindVideoCaptureUnit(units);
    const AudioCaptureUnit audio = FindAudioCaptureUnit(units);
    EXPECT_EQ(video.device.get(), cameras.second.get());
    EXPECT_EQ(audio.device.get(), microphone.get());
    EXPECT_FALSE(FindAudioCaptureUnit(CaptureUnits{{cameras.first, cameras.firstSettings}}).IsComplete());
}

TEST(FindCaptureUnit, AMismatchedFirstPairThrowsEvenWhenALaterOneWouldFit)
{
    TwoCameras cameras;
    // The second pair is valid, so skipping the mismatch would return a complete unit and fail the
    // test.
    const CaptureUnits units{{cameras.first, cameras.secondSettings}, {cameras.second, cameras.secondSettings}};
    EXPECT_THROW(FindVideoCaptureUnit(units), std::logic_error);
}

} // namespace
