/*
 * Puts emulated capture devices on the machine, reads them back through the DirectShow wrappers
 * and checks what those report. Tests describe pins as Emulation::Pin values; PinsOf turns them
 * into one camera and returns the wrapped pins in the same order, so results are matched by index.
 * The global call counters are a second source of evidence: they show how far an enumeration went
 * and whether a copy created an object. The last group asks the filter itself for its property
 * pages.
 */
#include "Emulation/DeviceBuilders.h"
#include "Emulation/FailurePoints.h"
#include "MachineFixture.h"
#include "SafeTypes/DShowMoniker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using Quenda::Kestrix::DShow::ComPtr;
using Quenda::Kestrix::DShow::Moniker;
using DShowPin = Quenda::Kestrix::DShow::Pin;
using namespace Emulation;

namespace {

class PinTest : public Quenda::TestSupport::MachineFixture {
protected:
    // The pins of a device with these pins, as the capture device walks them.
    std::vector<DShowPin> PinsOf(std::vector<Emulation::Pin> pins)
    {
        // The pins are read back from the first device, so a test calls this once, on a machine
        // that holds no other device yet.
        Machine().AddDevice(MakeDevice(Category::Video, "Cam", "@device:cam", std::move(pins)));
        return Quenda::TestSupport::PinsOfFirstDevice();
    }
};

// A pin with one 640x480 video capability. DirectShow counts frame intervals in 100 ns units, so
// 333333 is about 30 frames per second.
Emulation::Pin VideoPin(PinCategory category, PinDirection direction = PinDirection::Output)
{
    Emulation::Pin pin = CapturePin(RecordKind::Video, {VideoCapability(640, 480, 333333, 333333)});
    pin.category = category;
    pin.direction = direction;
    return pin;
}

// The five rows after the first each break the category condition, the direction condition or
// both. A check that ignored direction would wrongly accept "input pin", whose category is still
// Capture.
TEST_F(PinTest, OnlyOutputPinsOfTheCaptureCategoryAreCaptureOutputs)
{
    struct Case {
        const char* what;
        PinCategory category;
        PinDirection direction;
        bool captureOutput;
    };
    const std::vector<Case> cases = {
        {"capture output", PinCategory::Capture, PinDirection::Output, true},
        {"no IKsPropertySet", PinCategory::NoPropertySet, PinDirection::Output, false},
        {"failing category query", PinCategory::QueryFails, PinDirection::Output, false},
        {"preview pin", PinCategory::Preview, PinDirection::Output, false},
        {"input pin", PinCategory::Capture, PinDirection::Input, false},
        {"input pin without IKsPropertySet", PinCategory::NoPropertySet, PinDirection::Input, false},
    };
    // All pins sit on one device, in table order, so found[i] belongs to cases[i]. The size is
    // asserted first because the loop indexes both vectors.
    std::vector<Emulation::Pin> pins;
    for (const Case& c : cases)
        pins.push_back(VideoPin(c.category, c.direction));
    const std::vector<DShowPin> found = PinsOf(pins);
    ASSERT_EQ(found.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(found[i].IsCaptureOutput(), cases[i].captureOutput) << cases[i].what;
}

TEST_F(PinTest, IdAndNameAreRead)
{
    Emulation::Pin named = VideoPin(PinCategory::Capture);
    // The two escaped bytes are one UTF-8 letter. They must come back unchanged although
    // DirectShow hands out pin names as wide strings.
    named.name = "Aufnahme \xC3\xBC";
    named.id = "Capture 0";
    Emulation::Pin unreadable = VideoPin(PinCategory::Capture);
    unreadable.name = "Still";
    // A pin without an id makes GetId return an empty string, and its name stays readable.
    unreadable.id.reset();
    const std::vector<DShowPin> found = PinsOf({named, unreadable});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].GetId(), "Capture 0");
    EXPECT_EQ(found[0].GetName(), "Aufnahme \xC3\xBC");
    EXPECT_EQ(found[1].GetId(), "");
    EXPECT_EQ(found[1].GetName(), "Still");
}

TEST_F(PinTest, HasMajorTypeStopsAtTheFirstMatch)
{
    Emulation::Pin pin = VideoPin(PinCategory::Capture);
    const GUID other = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The order matters: the expected counts below are the positions in this list.
    pin.mediaTypes = {MEDIATYPE_Interleaved, MEDIATYPE_Video, MEDIATYPE_Audio};
    const std::vector<DShowPin> found = PinsOf({pin});
    ASSERT_EQ(found.size(), 1u);

    struct Case {
        const char* what;
        GUID major;
        bool has;
        // Media types the pin gave out during one HasMajorType call. A match at position n costs
        // n; a type that is not offered costs the whole list, here 3.
        std::int64_t handedOut;
    };
    const std::vector<Case> cases = {
        {"first", MEDIATYPE_Interleaved, true, 1},
        {"second", MEDIATYPE_Video, true, 2},
        {"last", MEDIATYPE_Audio, true, 3},
        {"not offered", other, false, 3},
    };
    for (const Case& c : cases) {
        // Without this the counts would add up over the cases: the second would read 1 + 2 = 3
        // instead of 2.
        ResetCallCounters();
        EXPECT_EQ(found[0].HasMajorType(c.major), c.has) << c.what;
        EXPECT_EQ(GetCounters().mediaTypesHandedOut, c.handedOut) << c.what;
    }
}

// A major type is the whole GUID: types that share MEDIATYPE_Video's first field but differ
// further on are other types.
TEST_F(PinTest, HasMajorTypeComparesTheWholeGuid)
{
    const GUID video = MEDIATYPE_Video;
    GUID data2 = video;
    // Flipping one bit guarantees a different value. Data4 is changed at its first and its last
    // byte, so a comparison that stops early is noticed too.
    data2.Data2 ^= 1;
    GUID data3 = video;
    data3.Data3 ^= 1;
    GUID data4First = video;
    data4First.Data4[0] ^= 1;
    GUID data4Last = video;
    data4Last.Data4[7] ^= 1;

    Emulation::Pin impostors = VideoPin(PinCategory::Capture);
    impostors.mediaTypes = {data2, data3, data4First, data4Last};
    Emulation::Pin plain = VideoPin(PinCategory::Capture);
    plain.mediaTypes = {MEDIATYPE_Video};
    const std::vector<DShowPin> found = PinsOf({impostors, plain});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_FALSE(found[0].HasMajorType(MEDIATYPE_Video));
    // Checked both ways: each altered GUID is found on the pin that offers it and is missing from
    // the pin that offers the plain type.
    for (const GUID& other : {data2, data3, data4First, data4Last}) {
        EXPECT_TRUE(found[0].HasMajorType(other));
        EXPECT_FALSE(found[1].HasMajorType(other));
    }
    EXPECT_TRUE(found[1].HasMajorType(MEDIATYPE_Video));
}

TEST_F(PinTest, HasMajorTypeIsFalseWhenMediaTypesCannotBeEnumerated)
{
    Emulation::Pin pin = VideoPin(PinCategory::Capture);
    // A failing enumeration counts as "type not offered"; the caller gets false, not an exception.
    pin.mediaTypesEnumerable = false;
    const std::vector<DShowPin> found = PinsOf({pin});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found[0].HasMajorType(MEDIATYPE_Video));
}

TEST_F(PinTest, FilterWithoutEnumerablePinsHasNone)
{
    Device device = MakeCamera("Cam", "@device:cam");
    device.pinsEnumerable = false;
    Machine().AddDevice(device);
    const std::vector<Moniker> monikers = Quenda::TestSupport::AllMonikers(4);
    ASSERT_EQ(monikers.size(), 1u);
    ComPtr<IBaseFilter> filter = monikers.front().GetFilter();
    ASSERT_TRUE(filter);
    ComPtr<IEnumPins> enumerator;
    // Calls the filter directly, below the wrappers. A failed EnumPins must also leave the output
    // pointer null, since ComPtr would otherwise release something it was never given.
    EXPECT_TRUE(FAILED(filter->EnumPins(enumerator.Put())));
    EXPECT_FALSE(enumerator);
}

TEST_F(PinTest, PinCopiesShareThePin)
{
    const std::vector<DShowPin> found = PinsOf({VideoPin(PinCategory::Capture)});
    ASSERT_EQ(found.size(), 1u);
    // Taken after the pins were read, so the objects behind found are already in the baseline. A
    // copy may add a reference to the same object but no new object.
    const std::int64_t before = GetCounters().liveObjects;
    {
        const DShowPin copy = found[0];
        EXPECT_EQ(copy.Get(), found[0].Get());
        EXPECT_EQ(copy.GetId(), found[0].GetId());
        EXPECT_EQ(GetCounters().liveObjects, before);
    }
    // The copy is gone by now; its release must not have taken the original's reference with it.
    EXPECT_TRUE(found[0].IsCaptureOutput());
}

} // namespace

namespace {

class FilterPagesTest : public Quenda::TestSupport::MachineFixture {};

TEST_F(FilterPagesTest, FilterAnswersItsPropertyPages)
{
    struct Case {
        const char* what;
        // An empty optional means the filter does not offer ISpecifyPropertyPages at all.
        // Otherwise the first member makes GetPages fail and the second is the page count.
        std::optional<PropertyPages> pages;
        bool specifies;
        HRESULT result;
        ULONG count;
    };
    const std::vector<Case> cases = {
        {"no pages interface", std::nullopt, false, S_OK, 0},
        {"two pages", PropertyPages{false, 2}, true, S_OK, 2},
        {"zero pages", PropertyPages{false, 0}, true, S_OK, 0},
        {"failing", PropertyPages{true, 0}, true, E_FAIL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the camera of the previous case; two cameras would break the check for exactly
        // one moniker.
        Machine().Reset();
        Device device = MakeCamera("Cam", "@device:cam");
        device.filterPages = c.pages;
        Machine().AddDevice(device);
        const std::vector<Moniker> monikers = Quenda::TestSupport::AllMonikers(4);
        ASSERT_EQ(monikers.size(), 1u);
        const ComPtr<IBaseFilter> filter = monikers.front().GetFilter();
        ASSERT_TRUE(filter);
        ComPtr<ISpecifyPropertyPages> specify;
        EXPECT_EQ(SUCCEEDED(filter.QueryInterface(specify)), c.specifies);
        if (!specify)
            continue;
        // Starts with 99 so that a GetPages that leaves the count untouched is noticed, also when
        // it fails.
        CAUUID pages = {99, nullptr};
        EXPECT_EQ(specify->GetPages(&pages), c.result);
        EXPECT_EQ(pages.cElems, c.count);
        EXPECT_EQ(pages.pElems == nullptr, c.count == 0);
        // The page array is task memory that belongs to the caller. CoTaskMemFree accepts null, so
        // the cases with zero pages need no check.
        CoTaskMemFree(pages.pElems);
    }
}

} // namespace
