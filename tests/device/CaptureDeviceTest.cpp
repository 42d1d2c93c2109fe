/*
 * Builds capture devices from emulated hardware and checks the settings, types, log lines and
 * notifications they yield. A test describes pins and their capabilities, plugs the description
 * into the emulated machine, and creates a CaptureDevice from the resulting moniker. Creation
 * walks the pins and turns accepted capabilities into settings, which GetSettings then filters by
 * a type mask. In the masks and types, audio counts as 2 and video as 4, so 6 stands for both.
 */
#include "CaptureDevices/CaptureDevice.h"
#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/IAudioCaptureSettings.h"
#include "CaptureInterfaces/IVideoCaptureSettings.h"
#include "CaptureSettings/AudioCaptureSettings.h"
#include "CaptureSettings/VideoCaptureSettings.h"
#include "Format/IFormatCodecAudio.h"
#include "Format/IFormatCodecVideo.h"
#include "Format/ImplNames.h"
#include "MachineFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Quenda::Kestrix;
using namespace Quenda::Kestrix::DShow;
using Quenda::TestSupport::AllMonikers;
using Quenda::TestSupport::Between;
using Quenda::TestSupport::LogCapture;
namespace Emu = Emulation;

namespace {

typedef std::vector<boost::intrusive_ptr<ICaptureSettings>> SettingsList;

// Inside this fixture the plain name Device means the test class, so hardware descriptions are
// written Emu::Device.
class Device : public Quenda::TestSupport::MachineFixture {
protected:
    // The device built from the only moniker of the machine.
    boost::intrusive_ptr<ICaptureDeviceDShow> Build(const Emu::Device& description)
    {
        Plug(description);
        const std::vector<Moniker> monikers = AllMonikers();
        // A second moniker would make front() ambiguous, so the machine must be empty before the
        // call. ASSERT can't be used in a function that returns a value; the failure is recorded
        // and null returned, which the callers catch with ASSERT_TRUE.
        if (monikers.size() != 1) {
            ADD_FAILURE() << monikers.size() << " monikers";
            return nullptr;
        }
        return CaptureDevice::Create(monikers.front());
    }

    // The default names and ids differ from those of VideoPin, so a device with one of each gets
    // distinguishable pins.
    static Emu::Pin AudioPin(std::vector<Emu::Capability> capabilities, std::string name = "Audio", std::string id = "1")
    {
        return Emu::CapturePin(Emu::RecordKind::Audio, std::move(capabilities), std::move(name), std::move(id));
    }
    static Emu::Pin VideoPin(std::vector<Emu::Capability> capabilities, std::string name = "Capture", std::string id = "0")
    {
        return Emu::CapturePin(Emu::RecordKind::Video, std::move(capabilities), std::move(name), std::move(id));
    }
};

// Returns -1 for settings that aren't audio, and for null, so a wrong kind fails the comparison
// instead of crashing.
int ChannelsOf(const boost::intrusive_ptr<ICaptureSettings>& settings)
{
    auto* audio = dynamic_cast<IAudioCaptureSettings*>(settings.get());
    return audio == nullptr ? -1 : audio->GetFormat()->GetChannels();
}

// The audio counterpart's idea for video: a size of 0 by 0 marks settings of another kind.
std::pair<unsigned, unsigned> SizeOf(const boost::intrusive_ptr<ICaptureSettings>& settings)
{
    auto* video = dynamic_cast<IVideoCaptureSettings*>(settings.get());
    if (video == nullptr)
        return {0, 0};
    const auto format = video->GetFormat();
    return {format->GetWidth(), format->GetHeight()};
}

// The moniker's display name doubles as the device id, while the friendly name becomes GetName.
TEST_F(Device, NamesComeFromTheMoniker)
{
    const auto device = Build(Emu::MakeCamera("Front Camera", "@device:pnp:front"));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetName(), "Front Camera");
    EXPECT_EQ(device->GetId(), "@device:pnp:front");
    EXPECT_EQ(device->GetImplName(), Quenda::Proc::ImplNames::DIRECTSHOW);
    EXPECT_EQ(device->GetMoniker().GetDisplayName(), "@device:pnp:front");
    EXPECT_FALSE(device->IsVirtual());
}

// The pin offers mono first, so getting stereo first proves sorting and not pin order. The
// device's type follows from its settings: audio alone gives 2.
TEST_F(Device, AudioSettingsMostChannelsFirst)
{
    const auto device = Build(Emu::MakeDevice(Emu::Category::Audio, "Mic", "@mic",
        {AudioPin({Emu::AudioCapability(1, 44100, 16), Emu::AudioCapability(2, 44100, 16)})}));
    ASSERT_TRUE(device);
    const SettingsList settings = device->GetSettings(CaptureType::CAPTURE_TYPE_AUDIO);
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(ChannelsOf(settings[0]), 2);
    EXPECT_EQ(ChannelsOf(settings[1]), 1);
    EXPECT_EQ(device->GetType(), 2u);
    EXPECT_TRUE(device->GetSettings(CaptureType::CAPTURE_TYPE_VIDEO).empty());
}

// The category is video and the video pin comes first, yet the audio entry leads the list. Among
// the video sizes the two 1280-wide ones are ordered by height, so 1024 precedes 720, and 640x480
// is last.
TEST_F(Device, AudioThenVideoLargestFirstWhicheverCategory)
{
    const auto device = Build(Emu::MakeDevice(Emu::Category::Video, "Cam", "@cam",
        {VideoPin({Emu::VideoCapability(640, 480, 333333, 333333), Emu::VideoCapability(1280, 720, 333333, 333333),
             Emu::VideoCapability(1280, 1024, 333333, 333333)}),
            AudioPin({Emu::AudioCapability(2, 48000, 16)})}));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetType(), 6u);
    const SettingsList settings = device->GetSettings(CaptureType::CAPTURE_TYPE_AUDIO | CaptureType::CAPTURE_TYPE_VIDEO);
    ASSERT_EQ(settings.size(), 4u);
    EXPECT_EQ(settings[0]->GetType(), 2u);
    EXPECT_EQ(SizeOf(settings[1]), std::make_pair(1280u, 1024u));
    EXPECT_EQ(SizeOf(settings[2]), std::make_pair(1280u, 720u));
    EXPECT_EQ(SizeOf(settings[3]), std::make_pair(640u, 480u));
    // The same objects on every call: the list is settled once.
    EXPECT_EQ(device->GetSettings(CaptureType::CAPTURE_TYPE_VIDEO)[0].get(), settings[1].get());
}

// Two pins offer 640x480 in different subtypes, and they merge into one settings object that has
// the frame rates of both.
TEST_F(Device, PinsShareOneMap)
{
    const auto device = Build(Emu::MakeDevice(Emu::Category::Video, "Cam", "@cam",
        {VideoPin({Emu::VideoCapability(640, 480, 333333, 333333)}, "Capture", "0"),
            VideoPin({Emu::VideoCapability(640, 480, 400000, 400000, MEDIASUBTYPE_MJPG)}, "Capture 2", "1")}));
    ASSERT_TRUE(device);
    const SettingsList settings = device->GetSettings(CaptureType::CAPTURE_TYPE_VIDEO);
    ASSERT_EQ(settings.size(), 1u);
    const auto rates = dynamic_cast<IVideoCaptureSettings&>(*settings[0]).GetFrameRates();
    // Frame intervals are in units of 100 ns, so 10000000 / 400000 gives 25 frames per second and
    // 10000000 / 333333 slightly more than 30. The slowest rate comes first, although its pin was
    // listed second.
    EXPECT_EQ(rates.front(), VideoCaptureSettings::Rate(25));
    EXPECT_EQ(rates.back(), VideoCaptureSettings::Rate(10000000, 333333));
}

TEST_F(Device, PinOfferingBothKindsCountsAsAudio)
{
    Emu::Pin both = AudioPin({Emu::AudioCapability(2, 48000, 16)});
    // Video is listed first on purpose: audio must win regardless of the order of the media types.
    both.mediaTypes = {MEDIATYPE_Video, MEDIATYPE_Audio};
    const auto device = Build(Emu::MakeDevice(Emu::Category::Audio, "Mic", "@mic", {both}));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetType(), 2u);
    EXPECT_EQ(device->GetSettings(6).size(), 1u);
}

// Only an output pin of the capture category is read. The input, preview and property-less pins
// are turned away with "Skipped"; the interleaved one passes those tests and fails on its media
// type, which logs "Pin skipped". A missing id doesn't exclude a pin, it only leaves the id blank
// in the log.
TEST_F(Device, PinWalkIsLogged)
{
    Emu::Pin input = VideoPin({Emu::VideoCapability(320, 240, 333333, 333333)}, "In", "2");
    input.direction = Emu::PinDirection::Input;
    Emu::Pin preview = VideoPin({Emu::VideoCapability(320, 240, 333333, 333333)}, "Preview", "3");
    preview.category = Emu::PinCategory::Preview;
    Emu::Pin noPropertySet = VideoPin({Emu::VideoCapability(320, 240, 333333, 333333)}, "Plain", "4");
    noPropertySet.category = Emu::PinCategory::NoPropertySet;
    Emu::Pin interleaved = VideoPin({Emu::VideoCapability(320, 240, 333333, 333333)}, "DV", "5");
    interleaved.mediaTypes = {MEDIATYPE_Interleaved};
    Emu::Pin noId = VideoPin({Emu::VideoCapability(640, 480, 333333, 333333)}, "Capture", "0");
    noId.id.reset();

    // The capture has to start before Build, because the pins are walked while the device is
    // created and not at the first GetSettings.
    LogCapture log(30);
    const auto device = Build(Emu::MakeDevice(Emu::Category::Video, "Cam", "@cam", {input, preview, noPropertySet, interleaved, noId}));
    ASSERT_TRUE(device);
    EXPECT_EQ(Between(log.Texts(), "Enumerating pins...", "Enumerating pins done"),
        (std::vector<std::string>{"Enumerating pins...",
            "Pin \"2 - In\" found", "Skipped",
            "Pin \"3 - Preview\" found", "Skipped",
            "Pin \"4 - Plain\" found", "Skipped",
            "Pin \"5 - DV\" found", "Pin skipped",
            "Pin \" - Capture\" found", "Enumerating pin capabilities...", "Enumerating pin capabilities done",
            "Enumerating pins done"}));
    // The skipped pins offered 320x240, so a single 640x480 entry shows that none of their
    // capabilities leaked in.
    const SettingsList settings = device->GetSettings(CaptureType::CAPTURE_TYPE_VIDEO);
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(SizeOf(settings[0]), std::make_pair(640u, 480u));
}

// Neither fault prevents creation: the device keeps its name but has type 0 and no settings, not
// even a default copy when all mask bits are set.
TEST_F(Device, WithoutFilterOrPinsItHasNoSettings)
{
    Emu::Device unbindable = Emu::MakeCamera("Cam", "@cam");
    unbindable.bindsFilter = false;
    Emu::Device pinless = Emu::MakeCamera("Cam", "@cam");
    pinless.pinsEnumerable = false;
    for (const Emu::Device& description : {unbindable, pinless}) {
        LogCapture log(30);
        const auto device = Build(description);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->GetType(), 0u);
        EXPECT_TRUE(device->GetSettings(~0u).empty());
        EXPECT_EQ(device->GetName(), "Cam");
        // Without a filter the pin walk never starts. With a filter whose pins can't be enumerated
        // the opening line is still logged, so the expected value equals bindsFilter in both
        // rounds.
        EXPECT_EQ(log.Contains("Enumerating pins..."), description.bindsFilter);
        // Build accepts exactly one moniker, so the first device has to be unplugged before the
        // second round.
        Emulation::Machine::Instance().Reset();
    }
}

// One unsupported capability costs only its own entry. The audio pin's three channels are refused,
// the video pin is still read, and the type becomes 4 because it reflects accepted settings, not
// the pins present.
TEST_F(Device, RejectedEntryIsLeftOutWithItsReason)
{
    LogCapture log(20);
    const auto device = Build(Emu::MakeDevice(Emu::Category::Video, "Cam", "@cam",
        {AudioPin({Emu::AudioCapability(3, 48000, 16)}), VideoPin({Emu::VideoCapability(640, 480, 333333, 333333)})}));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetType(), 4u);
    EXPECT_EQ(device->GetSettings(6).size(), 1u);
    const std::string prefix = "can't add audio settings: Unsupported channel count: 3\n";
    int found = 0;
    // Each comparison adds 0 or 1, so this counts lines starting with the prefix. Text after the
    // newline is ignored, and exactly one match means the reason is logged once.
    for (const std::string& line : log.Texts())
        found += line.compare(0, prefix.size(), prefix) == 0;
    EXPECT_EQ(found, 1);
}

TEST_F(Device, MaskSelectsAndDefaultPutsANewCopyInFront)
{
    const auto device = Build(Emu::MakeDevice(Emu::Category::Video, "Cam", "@cam",
        {VideoPin({Emu::VideoCapability(640, 480, 333333, 333333), Emu::VideoCapability(1280, 720, 333333, 333333)}),
            AudioPin({Emu::AudioCapability(1, 48000, 16), Emu::AudioCapability(2, 48000, 16)})}));
    ASSERT_TRUE(device);
    // The default flag selects no kind by itself, so alone it matches nothing and there is nothing
    // to copy.
    EXPECT_TRUE(device->GetSettings(CaptureType::CAPTURE_TYPE_DEFAULT).empty());

    const SettingsList audio = device->GetSettings(CaptureType::CAPTURE_TYPE_AUDIO);
    const SettingsList withDefault = device->GetSettings(CaptureType::CAPTURE_TYPE_AUDIO | CaptureType::CAPTURE_TYPE_DEFAULT);
    // Two audio entries plus the copy in front. The copy is of the stereo entry, the first match,
    // and the entries behind it are the same objects as without the flag and stay non-default.
    ASSERT_EQ(withDefault.size(), 3u);
    EXPECT_TRUE(withDefault[0]->IsDefault());
    EXPECT_EQ(ChannelsOf(withDefault[0]), 2);
    EXPECT_EQ(withDefault[1].get(), audio[0].get());
    EXPECT_EQ(withDefault[2].get(), audio[1].get());
    EXPECT_FALSE(withDefault[1]->IsDefault());

    const SettingsList again = device->GetSettings(CaptureType::CAPTURE_TYPE_AUDIO | CaptureType::CAPTURE_TYPE_DEFAULT);
    // The earlier copy is still held, so different addresses prove that each call makes a new one.
    EXPECT_NE(again[0].get(), withDefault[0].get());

    const SettingsList video = device->GetSettings(CaptureType::CAPTURE_TYPE_VIDEO | CaptureType::CAPTURE_TYPE_DEFAULT);
    ASSERT_EQ(video.size(), 3u);
    EXPECT_TRUE(video[0]->IsDefault());
    EXPECT_EQ(video[0]->GetType(), 4u);
    EXPECT_EQ(SizeOf(video[0]), std::make_pair(1280u, 720u));

    // The copy is of the first match, which for both kinds is the audio one.
    const SettingsList all = device->GetSettings(~0u);
    // One copy, two audio and two video entries.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0]->GetType(), 2u);
}

// The default is taken from the entries that match the mask, so a camera asked for audio gives an
// empty list and not its video default.
TEST_F(Device, DefaultOfAKindTheDeviceLacksIsNothing)
{
    const auto device = Build(Emu::MakeCamera("Cam", "@cam"));
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->GetSettings(CaptureType::CAPTURE_TYPE_AUDIO | CaptureType::CAPTURE_TYPE_DEFAULT).empty());
}

// Keeps the event name together with the device pointer, so order, number and sender are all
// compared at once.
class CountingObserver : public ICaptureDeviceDShowObserver {
public:
    void OnDeviceAcquired(const ICaptureDevice* device) override { calls.emplace_back("acquired", device); }
    void OnDeviceReleased(const ICaptureDevice* device) override { calls.emplace_back("released", device); }
    std::vector<std::pair<std::string, const ICaptureDevice*>> calls;
};

TEST_F(Device, ObserversHearWhatSessionsPublish)
{
    const auto device = Build(Emu::MakeCamera("Cam", "@cam"));
    ASSERT_TRUE(device);
    CountingObserver observer;
    device->AddObserver(&observer);
    // A repeated registration must not double the calls: each event below is expected once.
    device->AddObserver(&observer);
    ICaptureDeviceDShow* raw = device.get();
    device->Notify([raw](ICaptureDeviceDShowObserver* o) { o->OnDeviceAcquired(raw); });
    device->Notify([raw](ICaptureDeviceDShowObserver* o) { o->OnDeviceReleased(raw); });
    device->RemoveObserver(&observer);
    // Published after the removal, so it must leave no third entry.
    device->Notify([raw](ICaptureDeviceDShowObserver* o) { o->OnDeviceAcquired(raw); });
    // Converted to the base type the observer receives, so that the expected pointers are compared
    // as that type.
    const ICaptureDevice* asDevice = raw;
    EXPECT_EQ(observer.calls, (std::vector<std::pair<std::string, const ICaptureDevice*>>{
                                  {"acquired", asDevice}, {"released", asDevice}}));
}

TEST_F(Device, DefaultProfileCameraAndMicrophone)
{
    // Replaces hand-written descriptions with the machine's built-in profile, whose monikers list
    // the camera before the microphone.
    Emu::Machine::Instance().LoadDefaultProfile();
    std::vector<boost::intrusive_ptr<ICaptureDeviceDShow>> devices;
    for (const Moniker& moniker : AllMonikers())
        devices.push_back(CaptureDevice::Create(moniker));
    ASSERT_EQ(devices.size(), 2u);

    EXPECT_EQ(devices[0]->GetName(), "USB2.0 HD UVC WebCam");
    EXPECT_EQ(devices[0]->GetType(), 4u);
    std::vector<std::pair<unsigned, unsigned>> sizes;
    for (const auto& settings : devices[0]->GetSettings(CaptureType::CAPTURE_TYPE_VIDEO))
        sizes.push_back(SizeOf(settings));
    EXPECT_EQ(sizes, (std::vector<std::pair<unsigned, unsigned>>{{1920, 1080}, {1280, 720}, {640, 480}, {320, 240}}));

    EXPECT_EQ(devices[1]->GetType(), 2u);
    const SettingsList audio = devices[1]->GetSettings(CaptureType::CAPTURE_TYPE_AUDIO);
    ASSERT_EQ(audio.size(), 2u);
    for (const int channels : {2, 1}) {
        // The index runs against the channel count: 2 channels is entry 0 and 1 channel is entry
        // 1. The reference cast throws if the settings aren't audio.
        auto& settings = dynamic_cast<IAudioCaptureSettings&>(*audio[2 - channels]);
        EXPECT_EQ(settings.GetFormat()->GetChannels(), channels);
        EXPECT_EQ(settings.GetFormat()->GetSampleRate(), 48000);
        // 24 bits were offered after 16 for every rate: 16 stays.
        EXPECT_EQ(settings.GetFormat()->GetSampleFormat(), Quenda::Proc::SAMPLE_FMT_S16);
    }
}

} // namespace
