#include "CaptureDevices/CaptureDevice.h"
#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureSettings.h"
#include "MachineFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

using namespace Quenda::Kestrix;
using namespace Quenda::Kestrix::DShow;
using Quenda::TestSupport::AllMonikers;
namespace Emu = Emulation;

namespace {

class RecordSize : public Quenda::TestSupport::MachineFixture {};

// A capability record size no SDK record comes near is a driver's garbage: the pin gives no
// settings and nothing of that size is allocated (2 GB would raise std::bad_alloc out of the
// device's construction, or quietly take the memory).
TEST_F(RecordSize, RecordsBeyondAnyRealOneGiveNoSettings)
{
    struct Case {
        Emu::RecordKind kind;
        int size;
        bool settings;
    };
    const Case cases[] = {
        {Emu::RecordKind::Audio, 64 * 1024, true},
        {Emu::RecordKind::Audio, 64 * 1024 + 1, false},
        {Emu::RecordKind::Audio, INT_MAX, false},
        {Emu::RecordKind::Video, 64 * 1024, true},
        {Emu::RecordKind::Video, INT_MAX, false},
    };
    for (const Case& c : cases) {
        const bool audio = c.kind == Emu::RecordKind::Audio;
        SCOPED_TRACE(std::string(audio ? "audio" : "video") + " record of " + std::to_string(c.size) + " bytes");
        Emu::Pin pin = Emu::CapturePin(c.kind,
            {audio ? Emu::AudioCapability(2, 48000, 16) : Emu::VideoCapability(640, 480, 333333, 333333)});
        pin.streamConfig->recordSize = c.size;
        Plug(Emu::MakeDevice(audio ? Emu::Category::Audio : Emu::Category::Video, "Device", "@device", {pin}));
        const auto monikers = AllMonikers();
        ASSERT_EQ(monikers.size(), 1u);
        std::optional<std::size_t> count;
        EXPECT_NO_THROW(count = CaptureDevice::Create(monikers.front())->GetSettings(CaptureType::CAPTURE_TYPE_AUDIO | CaptureType::CAPTURE_TYPE_VIDEO).size());
        EXPECT_EQ(count, std::optional<std::size_t>(c.settings ? 1u : 0u));
        Emu::Machine::Instance().Reset();
    }
}

} // namespace
