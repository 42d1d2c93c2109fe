/*
 * Checks which settings objects a SystemSettingsProvider hands out for an audio and a video
 * device, in what order, with which captions and log lines. A test describes its devices, adds
 * them to the emulated machine and fetches them by name through the fixture, which enumerates on
 * the first request and caches the result. Devices must therefore be added before that first
 * request. The provider is built from the cached devices, and after each test the machine's
 * counters must show nothing left alive or unfreed.
 */
#include "MachineFixture.h"
#include "LogCapture.h"

#include "CaptureDevices/CaptureDevice.h"
#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureSettings.h"
#include "CaptureSession/SystemSettings/SystemSettingsProvider.h"
#include "Core/CoInitializer.h"
#include "Core/StringConversion.h"
#include "Emulation/Counters.h"
#include "Emulation/DeviceBuilders.h"
#include "Emulation/FailurePoints.h"
#include "Emulation/Graphs.h"
#include "Emulation/Machine.h"
#include "Emulation/PropertyFrames.h"
#include "SafeTypes/DShowMoniker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

using namespace Quenda;
using namespace Quenda::Kestrix;
using namespace Quenda::Kestrix::DShow;
using Emulation::Category;
using Emulation::PropertyPages;
using Emulation::UpstreamFilter;
typedef IDeviceSystemSettings::SettingsType Kind;

namespace {

// A camera with all four kinds of settings. In PropertyPages the first value makes GetPages fail
// when true and the second is the number of pages. The tuner's count of 3 differs from the others,
// so its property sheet can be recognised by its pages.
Emulation::Device Camera(const std::string& id = "@device:pnp:cam")
{
    auto device = Emulation::MakeDevice(Category::Video, "Cam", id,
        {Emulation::CapturePin(Emulation::RecordKind::Video, {Emulation::VideoCapability(640, 480, 333333, 333333)})});
    device.filterPages = PropertyPages{false, 2};
    device.crossbar = UpstreamFilter{PropertyPages{false, 1}};
    device.secondCrossbar = UpstreamFilter{PropertyPages{false, 1}};
    device.tvTuner = UpstreamFilter{PropertyPages{false, 3}};
    return device;
}

// A microphone with one page on its filter and nothing upstream, so the filter is the one kind it
// can give.
Emulation::Device Microphone(const std::string& id = "@device:cm:mic")
{
    auto device = Emulation::MakeDevice(
        Category::Audio, "Mic", id, {Emulation::CapturePin(Emulation::RecordKind::Audio, {Emulation::AudioCapability(2, 48000, 16)})});
    device.filterPages = PropertyPages{false, 1};
    return device;
}

// Devices are built from the emulated machine through the plug-in's own enumeration; each test
// ends with nothing of the machine left alive.
class SystemSettings : public testing::Test {
protected:
    void SetUp() override
    {
        Emulation::Machine::Instance().Reset();
        // The recorded property sheets are cleared as well, so a test that counts them sees its
        // own calls alone.
        Emulation::ClearPropertyFrameCalls();
    }
    void TearDown() override
    {
        // The cached devices hold references to emulated objects. They go first, or the counters
        // below would report them as still alive.
        devices.clear();
        Emulation::Machine::Instance().Reset();
        const auto counters = Emulation::GetCounters();
        EXPECT_EQ(counters.liveObjects, 0);
        EXPECT_EQ(counters.unfreedTaskAllocations, 0);
        EXPECT_EQ(counters.unfreedStrings, 0);
        EXPECT_EQ(counters.invalidFrees, 0);
    }

    // The devices of the machine by friendly name.
    void Enumerate()
    {
        for (const Moniker& moniker : TestSupport::AllMonikers()) {
            const boost::intrusive_ptr<ICaptureDeviceDShow> device = CaptureDevice::Create(moniker);
            // The friendly name is the key, so a later device of the same name replaces the
            // earlier one in the map.
            devices[device->GetName()] = device;
        }
    }

    // Enumerates when the map is empty and otherwise answers from it. A test that changes the
    // machine must clear devices first, or it gets the old objects. An unknown name makes at()
    // throw.
    boost::intrusive_ptr<ICaptureDeviceDShow> Device(const std::string& name)
    {
        if (devices.empty())
            Enumerate();
        return devices.at(name);
    }

    // Pairs each kind with its caption in the provider's order, so that one comparison checks
    // kinds, captions and order together.
    static std::vector<std::pair<Kind::Value, std::string>> Describe(const SystemSettingsProvider& provider)
    {
        std::vector<std::pair<Kind::Value, std::string>> found;
        for (const auto& settings : provider.GetSettings())
            found.emplace_back(settings->GetSettingsType(), settings->GetDisplayName());
        return found;
    }

    // Declared before devices because members are destroyed in reverse order: the devices still
    // left are released before COM is closed.
    Core::CoInitializer com;
    std::map<std::string, boost::intrusive_ptr<ICaptureDeviceDShow>> devices;
};

TEST_F(SystemSettings, EveryKindInOrderWithExactCaptions)
{
    Emulation::Machine::Instance().AddDevice(Camera());
    Emulation::Machine::Instance().AddDevice(Microphone());
    // The audio device is the first argument and the video device the second, yet the camera's
    // filter comes first in the result.
    const SystemSettingsProvider provider(Device("Mic"), Device("Cam"));

    const std::vector<std::pair<Kind::Value, std::string>> expected = {
        {Kind::SETTINGS_TYPE_FILTER, "Cam filter"},
        {Kind::SETTINGS_TYPE_FILTER, "Mic filter"},
        {Kind::SETTINGS_TYPE_CROSSBAR, "Cam crossbar"},
        {Kind::SETTINGS_TYPE_SECOND_CROSSBAR, "Cam second crossbar"},
        {Kind::SETTINGS_TYPE_TV_TUNER, "Cam tv-tuner"},
    };
    EXPECT_EQ(Describe(provider), expected);
    std::vector<std::uint32_t> types;
    for (const auto& settings : provider.GetSettings())
        types.push_back(settings->GetType());
    // The camera's objects report 4 and the microphone's 2. The single 2 sits at index 1, where
    // the microphone's filter stands in the list above.
    EXPECT_EQ(types, (std::vector<std::uint32_t>{4, 2, 4, 4, 4}));
    EXPECT_EQ(provider.GetSettings()[1]->GetDeviceId(), "@device:cm:mic");
}

TEST_F(SystemSettings, AudioOnlyGivesTheAudioFilterAndNoVideoSearch)
{
    Emulation::Machine::Instance().AddDevice(Camera());
    Emulation::Machine::Instance().AddDevice(Microphone());
    // Fetched before capturing starts, so that nothing the enumeration logs can enter the exact
    // comparison below.
    const auto microphone = Device("Mic");
    TestSupport::LogCapture log(30);
    const SystemSettingsProvider provider(microphone, nullptr);

    EXPECT_EQ(Describe(provider), (std::vector<std::pair<Kind::Value, std::string>>{{Kind::SETTINGS_TYPE_FILTER, "Mic filter"}}));
    // The whole log is compared: one further line, such as a crossbar search, would fail the test.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Mic: filter searching...", "Mic: filter found"}));
}

TEST_F(SystemSettings, OneDeviceForBothKindsIsBoundOnce)
{
    auto both = Camera("@device:pnp:both");
    // With an audio pin beside its video pin, the one device can be passed in both roles.
    both.pins.push_back(Emulation::CapturePin(Emulation::RecordKind::Audio, {Emulation::AudioCapability(2, 48000, 16)}, "Audio", "1"));
    Emulation::Machine::Instance().AddDevice(both);
    const auto device = Device("Cam");
    const SystemSettingsProvider provider(device, device);

    const auto found = Describe(provider);
    // Filter, crossbar, second crossbar and tuner make 4. Handling the device once per role would
    // list its filter twice and give 5.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(std::count(found.begin(), found.end(), std::make_pair(Kind::SETTINGS_TYPE_FILTER, std::string("Cam filter"))), 1);
    // The shared filter is reported as a video one, though the device was passed as the audio
    // device too.
    EXPECT_EQ(provider.GetSettings()[0]->GetType(), CaptureType::CAPTURE_TYPE_VIDEO);
}

// Both devices' capture filters are in the provider's graph while it lives (drivers look for
// their graph when their pages open); a microphone whose filter the graph refuses is warned of
// and keeps its own filter's pages.
TEST_F(SystemSettings, BothFiltersAreInTheGraphWhileTheProviderLives)
{
    Emulation::Machine::Instance().AddDevice(Camera());
    Emulation::Machine::Instance().AddDevice(Microphone());
    {
        // The block ends the provider's life, so the counts after it show that its graph let go of
        // both filters.
        const SystemSettingsProvider provider(Device("Mic"), Device("Cam"));
        EXPECT_EQ(Emulation::GraphsHolding("@device:pnp:cam"), 1);
        EXPECT_EQ(Emulation::GraphsHolding("@device:cm:mic"), 1);
    }
    EXPECT_EQ(Emulation::GraphsHolding("@device:pnp:cam"), 0);
    EXPECT_EQ(Emulation::GraphsHolding("@device:cm:mic"), 0);

    {
        const SystemSettingsProvider provider(Device("Mic"), nullptr);
        EXPECT_EQ(Emulation::GraphsHolding("@device:cm:mic"), 1);
    }

    Emulation::Machine::Instance().Reset();
    // Without this the map would still hold the earlier "Mic", and the refusing microphone would
    // never be enumerated.
    devices.clear();
    auto refusing = Microphone();
    refusing.addFilterFails = true;
    Emulation::Machine::Instance().AddDevice(refusing);
    TestSupport::LogCapture log(30);
    const SystemSettingsProvider provider(Device("Mic"), nullptr);
    EXPECT_EQ(Emulation::GraphsHolding("@device:cm:mic"), 0);
    EXPECT_EQ(Describe(provider), (std::vector<std::pair<Kind::Value, std::string>>{{Kind::SETTINGS_TYPE_FILTER, "Mic filter"}}));
    std::vector<std::string> warnings;
    // The device is enumerated while the log is already capturing, so only warnings are picked out
    // rather than comparing every line.
    for (const auto& line : log.Lines())
        if (line.severity == google::GLOG_WARNING)
            warnings.push_back(line.text);
    EXPECT_EQ(warnings, std::vector<std::string>{"Cannot add filter to graph builder: Mic"});
}

// A DV camcorder: its crossbar and tuner sit in front of the interleaved (audio and video) pin,
// beside which it has a plain video pin; they are found through the interleaved pin.
TEST_F(SystemSettings, DvDeviceFindsCrossbarAndTunerThroughItsInterleavedPin)
{
    auto camcorder = Emulation::MakeDevice(Category::Video, "DV", "@device:pnp:dv",
        {Emulation::CapturePin(Emulation::RecordKind::Video, {Emulation::VideoCapability(720, 480, 333667, 333667)},
            "DV Vid Out", "0")});
    Emulation::Pin interleaved;
    interleaved.name = "DV A/V Out";
    interleaved.id = std::string("1");
    interleaved.mediaTypes = {MEDIATYPE_Interleaved};
    camcorder.pins.push_back(interleaved);
    camcorder.filterPages = PropertyPages{false, 1};
    camcorder.crossbar = UpstreamFilter{PropertyPages{false, 1}};
    camcorder.tvTuner = UpstreamFilter{PropertyPages{false, 2}};
    // Places the crossbar and the tuner in front of the interleaved pin. A search through the
    // plain video pin alone would not reach them.
    camcorder.upstreamPinType = MEDIATYPE_Interleaved;
    Emulation::Machine::Instance().AddDevice(camcorder);
    const auto device = Device("DV");
    // One setting matches the one capability of the plain video pin; the interleaved pin is given
    // none here.
    ASSERT_EQ(device->GetSettings(CaptureType::CAPTURE_TYPE_VIDEO).size(), 1u);

    TestSupport::LogCapture log(30);
    const SystemSettingsProvider provider(nullptr, device);
    EXPECT_EQ(Describe(provider), (std::vector<std::pair<Kind::Value, std::string>>{{Kind::SETTINGS_TYPE_FILTER, "DV filter"},
                                      {Kind::SETTINGS_TYPE_CROSSBAR, "DV crossbar"},
                                      {Kind::SETTINGS_TYPE_TV_TUNER, "DV tv-tuner"}}));
    // The first crossbar was found, so a second one is looked for, and its absence is logged.
    EXPECT_TRUE(log.Contains("DV: cannot find second crossbar"));
}

// What a device lacks, what it logs, and which kinds remain.
TEST_F(SystemSettings, MissingPartsAreWarnedAndSkipped)
{
    // One way to damage the full camera and what must follow. The kinds and the warnings are
    // compared whole and in order, while absentLines and presentLines are looked up one by one in
    // the log.
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*adjust)(Emulation::Device&);
        std::vector<Kind::Value> kinds;
        std::vector<std::string> warnings;
        std::vector<std::string> absentLines;
        std::vector<std::string> presentLines;
    };
    // The second crossbar is searched for only once a first one is found: with neither present
    // there is one warning, not two, and the tuner search still runs. A failing GetPages drops the
    // kind even with a page count of 2. When the graph refuses the filter, the crossbar and tuner
    // searches find nothing, but the filter's own pages remain.
    const Case cases[] = {
        {"no crossbar", [](Emulation::Device& d) { d.crossbar.reset(), d.secondCrossbar.reset(); },
            {Kind::SETTINGS_TYPE_FILTER, Kind::SETTINGS_TYPE_TV_TUNER}, {"Cam: cannot find crossbar"},
            {"Cam: second crossbar searching..."}, {"Cam: tv-tuner searching..."}},
        {"filter without pages", [](Emulation::Device& d) { d.filterPages.reset(); },
            {Kind::SETTINGS_TYPE_CROSSBAR, Kind::SETTINGS_TYPE_SECOND_CROSSBAR, Kind::SETTINGS_TYPE_TV_TUNER},
            {"Cam: cannot find filter"}, {}, {}},
        {"zero pages", [](Emulation::Device& d) { d.filterPages = PropertyPages{false, 0}; },
            {Kind::SETTINGS_TYPE_CROSSBAR, Kind::SETTINGS_TYPE_SECOND_CROSSBAR, Kind::SETTINGS_TYPE_TV_TUNER},
            {"Cam: cannot find filter"}, {}, {}},
        {"failing GetPages", [](Emulation::Device& d) { d.tvTuner = UpstreamFilter{PropertyPages{true, 2}}; },
            {Kind::SETTINGS_TYPE_FILTER, Kind::SETTINGS_TYPE_CROSSBAR, Kind::SETTINGS_TYPE_SECOND_CROSSBAR},
            {"Cam: cannot find tv-tuner"}, {}, {}},
        {"no second crossbar", [](Emulation::Device& d) { d.secondCrossbar.reset(); },
            {Kind::SETTINGS_TYPE_FILTER, Kind::SETTINGS_TYPE_CROSSBAR, Kind::SETTINGS_TYPE_TV_TUNER},
            {"Cam: cannot find second crossbar"}, {}, {}},
        {"failing AddFilter", [](Emulation::Device& d) { d.addFilterFails = true; },
            {Kind::SETTINGS_TYPE_FILTER},
            {"Cannot add filter to graph builder: Cam", "Cam: cannot find crossbar", "Cam: cannot find tv-tuner"},
            {"Cam: second crossbar searching..."}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emulation::Machine::Instance().Reset();
        // Each case uses the name "Cam" again, so the previous case's device must leave the map
        // before the new one can be enumerated.
        devices.clear();
        auto camera = Camera();
        c.adjust(camera);
        Emulation::Machine::Instance().AddDevice(camera);
        const auto device = Device("Cam");
        // Starts after the device is fetched, so the warnings compared below come from the
        // provider and not from the enumeration.
        TestSupport::LogCapture log(30);
        {
            const SystemSettingsProvider provider(nullptr, device);
            std::vector<Kind::Value> kinds;
            for (const auto& settings : provider.GetSettings())
                kinds.push_back(settings->GetSettingsType());
            EXPECT_EQ(kinds, c.kinds);
        }
        std::vector<std::string> warnings;
        for (const auto& line : log.Lines()) {
            if (line.severity == google::GLOG_WARNING)
                warnings.push_back(line.text);
        }
        EXPECT_EQ(warnings, c.warnings);
        for (const auto& absent : c.absentLines)
            EXPECT_FALSE(log.Contains(absent)) << absent;
        for (const auto& present : c.presentLines)
            EXPECT_TRUE(log.Contains(present)) << present;
    }
}

TEST_F(SystemSettings, MachineFailuresLeaveWhatWasFoundBefore)
{
    struct Case {
        Emulation::FailurePoint failure;
        std::vector<Kind::Value> kinds;
    };
    // Without a capture graph builder there are no settings at all. If the filter graph cannot be
    // created or attached, both filters keep their pages and only the crossbars and the tuner are
    // lost.
    const Case cases[] = {
        {Emulation::FailurePoint::CreateCaptureGraphBuilder, {}},
        {Emulation::FailurePoint::CreateFilterGraph, {Kind::SETTINGS_TYPE_FILTER, Kind::SETTINGS_TYPE_FILTER}},
        {Emulation::FailurePoint::SetFiltergraph, {Kind::SETTINGS_TYPE_FILTER, Kind::SETTINGS_TYPE_FILTER}},
    };
    Emulation::Machine::Instance().AddDevice(Camera());
    Emulation::Machine::Instance().AddDevice(Microphone());
    for (const Case& c : cases) {
        SCOPED_TRACE(Emulation::FailurePointName(c.failure));
        Emulation::SetFailure(c.failure);
        // At the default verbosity of 0, the searching lines that other tests capture at 30 should
        // stay out, so an empty log means that no warning or error was written.
        TestSupport::LogCapture log;
        {
            // The first case enumerates the devices here, with its failure already set. The later
            // cases reuse the cached devices, as the machine stays the same.
            const SystemSettingsProvider provider(Device("Mic"), Device("Cam"));
            std::vector<Kind::Value> kinds;
            for (const auto& settings : provider.GetSettings())
                kinds.push_back(settings->GetSettingsType());
            EXPECT_EQ(kinds, c.kinds);
        }
        // Cleared at the end of each case, so that the next one runs with its own failure alone.
        Emulation::ClearFailures();
        EXPECT_TRUE(log.Lines().empty()) << "a machine failure is not the device's fault and logs nothing";
    }
}

TEST_F(SystemSettings, ShowOpensTheSheetAndTheLastReleaseFreesThePagesOnce)
{
    Emulation::Machine::Instance().AddDevice(Camera());
    // An arbitrary value that is only compared and never used as a real window.
    const HWND owner = reinterpret_cast<HWND>(0x1234);
    // Set before Show, because the sheet is expected to take the window active at that moment as
    // its owner.
    Emulation::SetActiveWindow(owner);
    boost::intrusive_ptr<IDeviceSystemSettings> tuner;
    {
        const SystemSettingsProvider provider(nullptr, Device("Cam"));
        // The tuner is last in the provider's order. This reference keeps it alive after the
        // provider is gone at the end of the block.
        tuner = provider.GetSettings().back();
    }
    ASSERT_EQ(tuner->GetSettingsType(), Kind::SETTINGS_TYPE_TV_TUNER);
    tuner->Show();
    Emulation::SetActiveWindow(nullptr);

    const auto calls = Emulation::PropertyFrameCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].owner, owner);
    EXPECT_EQ(calls[0].caption, Core::WstringFromUtf8("Cam tv-tuner"));
    EXPECT_EQ(calls[0].objectCount, 1u);
    EXPECT_TRUE(calls[0].objectsHavePages);
    // Three pages is the count Camera() gives the tuner, so the sheet shows the tuner's pages and
    // not the filter's two.
    EXPECT_EQ(calls[0].pages.size(), 3u);

    // The settings object outlives its provider and session; its page array is task memory.
    EXPECT_GT(Emulation::GetCounters().unfreedTaskAllocations, 0);
    // Drops the last reference to the settings object. The cached device goes next, so the zero
    // expected below covers its allocations too, and the invalid-free count shows that the page
    // array was not freed twice.
    tuner.reset();
    devices.clear();
    EXPECT_EQ(Emulation::GetCounters().unfreedTaskAllocations, 0);
    EXPECT_EQ(Emulation::GetCounters().invalidFrees, 0);
}

} // namespace
