#include "ClockRelease.h"
#include "FakeCapture.h"
#include "LogCapture.h"
#include "MachineFixture.h"
#include "OnLogLine.h"
#include "SessionHarness.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureSession.h"
#include "CaptureUtils/SteadyCaptureClock.h"
#include "Emulation/DeviceBuilders.h"
#include "Emulation/Machine.h"
#include "Emulation/ReadGate.h"
#include "Processing/ProcessorFactory.h"
#include "entry/Registrator.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace Quenda;
using namespace Quenda::Kestrix;
using namespace Quenda::TestSupport;
using namespace std::chrono_literals;

namespace {

const std::string kCameraId = "@device:pnp:blocked-camera";

// A session over a camera whose reads the test holds with the device's read gate: a read that
// never returns on its own, as a hung driver's, whatever the machine's speed. The worker keeps
// the host's clock to its very end, so the clock's release shows the worker gone.
class BlockedReadTest : public MachineFixture {
protected:
    static void SetUpTestSuite() { avdevice_register_all(); }

    void SetUp() override
    {
        MachineFixture::SetUp();
        Emulation::Device camera = Emulation::MakeDevice(Emulation::Category::Video, "Camera", kCameraId,
            {Emulation::CapturePin(Emulation::RecordKind::Video, {Emulation::VideoCapability(320, 240, 333333, 333333)})});
        camera.input.readGate = gate;
        Machine().AddDevice(camera);
        const boost::intrusive_ptr<FakeVideoSettings> settings = FakeVideoSettings::Create(320, 240, 30);
        const boost::intrusive_ptr<FakeDevice> device =
            FakeDevice::Create(CaptureType::CAPTURE_TYPE_VIDEO, "Camera", kCameraId, {settings});
        device->AddObserver(&deviceObserver);
        units.emplace_back(device, settings);
        const CaptureSessionInitializer initializer{units, factory, workerEnd.Watch(SteadyCaptureClock::Create())};
        session = MakeSession(initializer, ShortLimits());
    }

    void TearDown() override
    {
        // A failed test must not leave the worker held for good.
        gate->Release();
        session.reset();
        EXPECT_TRUE(workerEnd.WaitForRelease(30s));
        units.clear();
        MachineFixture::TearDown();
    }

    int Count(const std::string& event) const
    {
        const std::vector<std::string> events = journal.Events();
        return int(std::count(events.begin(), events.end(), event));
    }

    int LinesOf(const std::string& text) const
    {
        const std::vector<std::string> texts = log.Texts();
        return int(std::count(texts.begin(), texts.end(), text));
    }

    // Declared first: verbosity is set before any session runs and restored after all ended.
    LogCapture log{30};
    const std::shared_ptr<Emulation::ReadGate> gate = std::make_shared<Emulation::ReadGate>();
    ClockRelease workerEnd;
    EventJournal journal;
    RecordingSessionObserver observer{journal};
    RecordingDeviceObserver deviceObserver{journal};
    boost::intrusive_ptr<Proc::IProcessorFactory> factory = Proc::ProcessorFactory::Create();
    CaptureUnits units;
    boost::intrusive_ptr<ICaptureSession> session;
};

// Stop gives up on a worker held in its read after both joins, closes what it can, and reports
// the session stopped; the input the read still uses stays open until the read returns, and is
// then closed once, by the worker.
TEST_F(BlockedReadTest, StopGivesUpOnAHeldReadAndTheInputClosesWhenTheReadReturns)
{
    session->Start(&observer);
    ASSERT_EQ(Count("started video"), 1);
    gate->Block();
    ASSERT_TRUE(gate->WaitUntilHeld(30s));

    session->Stop();
    EXPECT_TRUE(log.Contains("Session thread still running, force close"));
    EXPECT_TRUE(log.Contains("Devices closing..."));
    EXPECT_TRUE(log.Contains("Session thread interrupted on shutdown"));
    EXPECT_TRUE(log.Contains("Session stopped"));
    EXPECT_EQ(Count("stopped"), 1);
    EXPECT_EQ(Count("error 0"), 0);
    EXPECT_EQ(journal.Events().back(), "stopped");
    EXPECT_EQ(LinesOf("Input format context closed"), 0) << "the input was released under a read";

    gate->Release();
    ASSERT_TRUE(log.WaitFor("Input format context closed", 30s));
    session.reset();
    ASSERT_TRUE(workerEnd.WaitForRelease(30s));
    EXPECT_EQ(LinesOf("Input format context closed"), 1);
    EXPECT_EQ(Count("stopped"), 1);
    EXPECT_EQ(gate->HeldReads(), 1);
}

// The session's worker outlives a released session that Start and Stop both gave up on: the
// read the worker configures with is held past Start's limit and both of Stop's joins, so the
// session is released while the worker still sits in it; the worker then releases the input on
// its own. Were the worker's state the session's, that release would run on freed memory.
TEST_F(BlockedReadTest, ReleasedSessionOutlivesAWorkerThatStartAndStopGaveUpOn)
{
    gate->Block();
    session->Start(&observer);
    EXPECT_TRUE(log.Contains("Session creation time has expired"));
    EXPECT_TRUE(log.Contains("Session thread interrupted on initialization"));
    EXPECT_EQ(Count("error 0"), 1);
    session->Stop();
    EXPECT_TRUE(log.Contains("Session thread interrupted on shutdown"));
    EXPECT_EQ(Count("stopped"), 1);
    EXPECT_EQ(LinesOf("Input format context closed"), 0) << "the input was released under a read";
    session.reset();
    EXPECT_TRUE(log.Contains("Session dead"));

    gate->Release();
    ASSERT_TRUE(workerEnd.WaitForRelease(30s));
    EXPECT_EQ(LinesOf("Input format context closed"), 1);
    EXPECT_EQ(gate->HeldReads(), 1);
}

// The start-up limit finds no stream prepared and gives up; a packet read right then still
// prepares the camera's stream before Close stops the worker. The session is being closed: Start
// reports an error, never a started session.
TEST_F(BlockedReadTest, AStreamPreparedOnceTheLimitGaveUpStartsNoSession)
{
    // The worker must write no line while the action below holds glog: no progress lines.
    const LogCapture quiet(0);
    bool preparedAfterGivingUp = false;
    const OnLogLine window("Trying close", [&] {
        gate->Allow(1);
        // The allowed packet prepared the stream: the worker ended configuring and reads again.
        preparedAfterGivingUp = gate->WaitUntilHeld(2, 30s);
    });
    gate->Block();
    session->Start(&observer);
    EXPECT_TRUE(preparedAfterGivingUp);
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"acquired Camera", "error 0", "released Camera"}));
    EXPECT_TRUE(quiet.Contains("Session creation time has expired"));
    EXPECT_FALSE(quiet.Contains("Some stream found, continue"));
    session->Stop();
    EXPECT_EQ(Count("stopped"), 1);
    EXPECT_EQ(Count("error 0"), 1);
}

} // namespace
