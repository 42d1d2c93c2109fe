/*
 * Checks how Moniker::Enumerate walks the device categories chosen by a bit mask, what it hands to
 * the enumerator callback and which log lines it writes on the way. Bit 4 selects video and bit 2
 * audio, and video comes first. Two callbacks serve the tests: one reads the names and can stop
 * the walk, the other only counts, so that name reads made by the enumeration itself can be told
 * apart. Log captures and failure points are set up just before the call they are meant to affect.
 */
#include "Emulation/DeviceBuilders.h"
#include "Emulation/FailurePoints.h"
#include "LogCapture.h"
#include "MachineFixture.h"
#include "SafeTypes/DShowMoniker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using Quenda::Kestrix::DShow::Moniker;
using Quenda::TestSupport::LogCapture;
using namespace Emulation;

namespace {

// Every bit set, so it includes both the video bit 4 and the audio bit 2.
constexpr std::uint32_t allTypes = 0xFFFFFFFFu;

// Records every moniker it is handed (names read inside the call) and stops where told.
class Recorder : public Moniker::IEnumerator {
public:
    struct Seen {
        std::string friendlyName;
        std::string displayName;
        std::uint32_t flag;
    };

    // The default of -1 never equals a number of recorded entries, so such a recorder lets the
    // enumeration run to its end.
    explicit Recorder(int stopAt = -1) : stopAt(stopAt) {}

    bool OnMoniker(const Moniker& moniker, std::uint32_t flag) override
    {
        seen.push_back({moniker.GetFriendlyName(), moniker.GetDisplayName(), flag});
        // Compared after the push, so stopAt counts the entry just recorded: with 1, the first
        // moniker is stored and the walk ends there.
        return static_cast<int>(seen.size()) == stopAt;
    }

    std::vector<Seen> seen;

private:
    int stopAt;
};

// Counts calls without reading anything.
class Counter : public Moniker::IEnumerator {
public:
    bool OnMoniker(const Moniker&, std::uint32_t) override
    {
        ++calls;
        return false;
    }
    int calls = 0;
};

class MonikerEnumerationTest : public Quenda::TestSupport::MachineFixture {
protected:
    // The microphone goes in first, so that video coming first in the results cannot be due to the
    // order of insertion.
    void AddCameraAndMicrophone()
    {
        Machine().AddDevice(MakeMicrophone("Mic", "@device:cm:mic"));
        Machine().AddDevice(MakeCamera("Cam", "@device:pnp:cam"));
    }
};

// One mask with the exact log lines and the callback flags it must produce, both in order.
struct MaskCase {
    std::uint32_t mask;
    std::vector<std::string> lines;
    std::vector<std::uint32_t> flags;
};

TEST_F(MonikerEnumerationTest, MaskSelectsCategoriesVideoFirst)
{
    AddCameraAndMicrophone();
    // A flag is the bit of the moniker's own category, not the mask: with all bits set the
    // callbacks get 4 and then 2. A mask of 0 writes not even the scanning lines.
    const std::vector<MaskCase> cases = {
        {2, {"Scanning for directshow audio devices...", "Mic: @device:cm:mic found", "Scanning for directshow audio devices done"}, {2}},
        {4, {"Scanning for directshow video devices...", "Cam: @device:pnp:cam found", "Scanning for directshow video devices done"}, {4}},
        {0, {}, {}},
        {allTypes,
            {"Scanning for directshow video devices...", "Cam: @device:pnp:cam found", "Scanning for directshow video devices done",
                "Scanning for directshow audio devices...", "Mic: @device:cm:mic found", "Scanning for directshow audio devices done"},
            {4, 2}},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.mask);
        // Made anew for each case, so that its texts hold the lines of one enumeration only.
        LogCapture log(30);
        Recorder recorder;
        Moniker::Enumerate(recorder, c.mask);
        EXPECT_EQ(log.Texts(), c.lines);
        std::vector<std::uint32_t> flags;
        for (const auto& seen : recorder.seen)
            flags.push_back(seen.flag);
        EXPECT_EQ(flags, c.flags);
    }
}

TEST_F(MonikerEnumerationTest, HandlerReturningTrueEndsEverything)
{
    Machine().AddDevice(MakeCamera("Cam 1", "@device:pnp:cam1"));
    Machine().AddDevice(MakeCamera("Cam 2", "@device:pnp:cam2"));
    Machine().AddDevice(MakeMicrophone("Mic", "@device:cm:mic"));
    LogCapture log(30);
    // Stops on the first of two cameras, which shows that both the rest of the video category and
    // the whole audio category are skipped. A single stopped line then takes the place of the
    // video category's done line.
    Recorder recorder(1);
    Moniker::Enumerate(recorder, allTypes);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].displayName, "@device:pnp:cam1");
    const std::vector<std::string> expected = {"Scanning for directshow video devices...",
        "Cam 1: @device:pnp:cam1 found", "Scanning for directshow stopped"};
    EXPECT_EQ(log.Texts(), expected);
}

TEST_F(MonikerEnumerationTest, EmptyCategoryWritesBothLinesAndCallsNothing)
{
    Machine().AddDevice(MakeCamera("Cam", "@device:pnp:cam"));
    LogCapture log(30);
    Recorder recorder;
    // The only device is a camera while the mask asks for audio alone, so the category is scanned
    // but has nothing to hand on.
    Moniker::Enumerate(recorder, 2);
    EXPECT_TRUE(recorder.seen.empty());
    const std::vector<std::string> expected = {"Scanning for directshow audio devices...", "Scanning for directshow audio devices done"};
    EXPECT_EQ(log.Texts(), expected);
}

TEST_F(MonikerEnumerationTest, NamesAreReadOnlyForTheLogLine)
{
    AddCameraAndMicrophone();
    {
        LogCapture quiet(0);
        // Reset after the capture is in place, so that only reads made during the enumeration
        // count.
        ResetCallCounters();
        Counter counter;
        Moniker::Enumerate(counter, allTypes);
        EXPECT_EQ(counter.calls, 2);
        EXPECT_EQ(GetCounters().friendlyNameReads, 0);
        EXPECT_EQ(GetCounters().displayNameReads, 0);
    }
    LogCapture verbose(30);
    ResetCallCounters();
    Counter counter;
    Moniker::Enumerate(counter, allTypes);
    // Counter reads no names, so these reads belong to the found lines: one friendly and one
    // display name for each of the two devices.
    EXPECT_EQ(GetCounters().friendlyNameReads, 2);
    EXPECT_EQ(GetCounters().displayNameReads, 2);
}

TEST_F(MonikerEnumerationTest, FriendlyNameVariants)
{
    // Three sources for a friendly name: none at all, a value that is not a string, and text with
    // two-byte and three-byte UTF-8 sequences. The first two must give an empty name, so 42 is not
    // turned into text, and the third must come back byte for byte. The display names show which
    // device each entry belongs to.
    Device absent = MakeCamera("", "@device:absent");
    absent.friendlyNameKind = FriendlyNameKind::Absent;
    Device number = MakeCamera("", "@device:number");
    number.friendlyNameKind = FriendlyNameKind::NotString;
    number.friendlyNameNumber = 42;
    Machine().AddDevice(absent);
    Machine().AddDevice(number);
    Machine().AddDevice(MakeCamera("Kamera \xC3\x9C \xE6\x91\x84\xE5\x83\x8F", "@device:text"));

    Recorder recorder;
    Moniker::Enumerate(recorder, allTypes);
    ASSERT_EQ(recorder.seen.size(), 3u);
    EXPECT_EQ(recorder.seen[0].friendlyName, "");
    EXPECT_EQ(recorder.seen[0].displayName, "@device:absent");
    EXPECT_EQ(recorder.seen[1].friendlyName, "");
    EXPECT_EQ(recorder.seen[1].displayName, "@device:number");
    EXPECT_EQ(recorder.seen[2].friendlyName, "Kamera \xC3\x9C \xE6\x91\x84\xE5\x83\x8F");
}

TEST_F(MonikerEnumerationTest, UnreadableDisplayNameIsEmptyAndStillHandedOn)
{
    Device device = MakeCamera("Cam", "");
    // Clears the optional altogether, which differs from the empty text passed to MakeCamera: the
    // device now has no display name to give.
    device.displayName.reset();
    Machine().AddDevice(device);
    LogCapture log(30);
    Recorder recorder;
    Moniker::Enumerate(recorder, 4);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].displayName, "");
    EXPECT_EQ(recorder.seen[0].friendlyName, "Cam");
    // The two spaces are the one after the colon and the one before "found", with the empty name
    // between them.
    EXPECT_TRUE(log.Contains("Cam:  found"));
}

TEST_F(MonikerEnumerationTest, DisplayNameKeepsEveryCharacter)
{
    // Backslashes, ampersands, hash signs and braces must all survive the way through the moniker;
    // the doubled backslashes are only C++ escapes.
    const std::string name = "@device:pnp:\\\\?\\usb#vid_046d&pid_0825&mi_00#6&1c2b3a&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
    Machine().AddDevice(MakeCamera("Cam", name));
    Recorder recorder;
    Moniker::Enumerate(recorder, 4);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].displayName, name);
}

TEST_F(MonikerEnumerationTest, FailingComCallsGiveEmptyCategories)
{
    AddCameraAndMicrophone();
    for (const FailurePoint point : {FailurePoint::CreateSystemDeviceEnum, FailurePoint::CreateClassEnumerator}) {
        SCOPED_TRACE(FailurePointName(point));
        SetFailure(point);
        LogCapture log(30);
        Counter counter;
        Moniker::Enumerate(counter, allTypes);
        // Cleared before the next round, so that each failure point is tried alone.
        SetFailure(point, false);
        EXPECT_EQ(counter.calls, 0);
        // Both categories still write their opening and done lines, two for each, although no
        // device is reached.
        EXPECT_EQ(log.Texts().size(), 4u);
    }
}

TEST_F(MonikerEnumerationTest, WithoutComNoDevicesAreFound)
{
    AddCameraAndMicrophone();
    // Starts at -1, so the 0 expected below can only have been written by the thread.
    int calls = -1;
    // COM is initialised per thread, and this new thread does not do it before enumerating.
    std::thread uninitialised([&calls] {
        Counter counter;
        Moniker::Enumerate(counter, allTypes);
        calls = counter.calls;
    });
    uninitialised.join();
    EXPECT_EQ(calls, 0);
}

// Moniker copies share one device; a moniker keeps working for names after its device is gone,
// but binds no filter any more.
TEST_F(MonikerEnumerationTest, FilterBindsWhilePresentAndWhenAllowed)
{
    Device unbindable = MakeCamera("No filter", "@device:nofilter");
    unbindable.bindsFilter = false;
    Machine().AddDevice(unbindable);
    const DeviceId cam = Machine().AddDevice(MakeCamera("Cam", "@device:cam"));

    // Keeps the monikers beyond the enumeration. They come in the order of insertion, so index 0
    // is the device that refuses a filter and index 1 the ordinary camera.
    const std::vector<Moniker> kept = Quenda::TestSupport::AllMonikers(allTypes);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_FALSE(kept[0].GetFilter());
    EXPECT_TRUE(kept[1].GetFilter());

    Machine().RemoveDevice(cam);
    // The same moniker gave a filter before the removal, so binding depends on the device being
    // present at the time of the call.
    EXPECT_FALSE(kept[1].GetFilter());
    EXPECT_EQ(kept[1].GetFriendlyName(), "Cam");
}

TEST_F(MonikerEnumerationTest, EmptyMonikerReadsNothing)
{
    // A default-constructed moniker stands for no device: its names are empty and its filter is
    // null.
    const Moniker empty;
    EXPECT_EQ(empty.GetFriendlyName(), "");
    EXPECT_EQ(empty.GetDisplayName(), "");
    EXPECT_FALSE(empty.GetFilter());
}

} // namespace
