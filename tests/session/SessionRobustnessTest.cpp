/*
 * Runs real capture sessions against an emulated camera and makes the host's side misbehave: a
 * clock that throws on the session's worker, a device observer that throws on release, and a last
 * reference dropped on a foreign thread. The fixture plugs in one camera and keeps it with its
 * single setting as the units each session is made from. The tests then judge a session by two
 * traces, the events its observers recorded and the lines it logged.
 */
#include "LogCapture.h"
#include "MachineFixture.h"
#include "SessionHarness.h"

#include "CaptureDevices/CaptureDevice.h"
#include "SafeTypes/DShowMoniker.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureSettings.h"
#include "CaptureInterfaces/ICaptureSession.h"
#include "CaptureUtils/SteadyCaptureClock.h"
#include "Emulation/Counters.h"
#include "Emulation/DeviceBuilders.h"
#include "Emulation/Machine.h"
#include "Platform/Com.h"
#include "Processing/ProcessorFactory.h"
#include "entry/Registrator.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Quenda;
using namespace Quenda::Kestrix;
using namespace Quenda::TestSupport;

namespace {

// Compared with whole log lines, so it must match the logged text exactly.
const char* const kComLeftAlone = "COM initialisation released on another thread than its own; left alone";

// A host clock that fails: the session's worker reads it while preparing the video stream.
class FailingClock : public ICaptureClock {
public:
    explicit FailingClock(std::function<void()> raise)
        : raise(std::move(raise))
    {
    }
    // The exception leaves on whichever thread asks for the time; the return is reached only if
    // `raise` comes back normally.
    CaptureTime GetTime() const override
    {
        raise();
        return CaptureTime(0);
    }

private:
    std::function<void()> raise;
};

// A host's device observer whose release handler throws.
class ThrowingReleaseObserver : public DShow::ICaptureDeviceDShowObserver {
public:
    void OnDeviceAcquired(const ICaptureDevice*) override {}
    void OnDeviceReleased(const ICaptureDevice*) override { throw std::runtime_error("host observer failed"); }
};

// What a host's own code can throw reaches the session's threads; none of it may end the host's
// process through std::terminate.
class SessionRobustness : public MachineFixture {
protected:
    static void SetUpTestSuite() { avdevice_register_all(); }

    // The camera has to be plugged in before the monikers are enumerated. A failed assertion here
    // makes gtest skip the test body but still run TearDown.
    void SetUp() override
    {
        MachineFixture::SetUp();
        Machine().AddDevice(Emulation::MakeCamera("Camera", "@device:pnp:robust"));
        const std::vector<DShow::Moniker> monikers = AllMonikers(CaptureType::CAPTURE_TYPE_VIDEO);
        ASSERT_EQ(monikers.size(), 1u);
        camera = DShow::CaptureDevice::Create(monikers[0]);
        const auto settings = camera->GetSettings(CaptureType::CAPTURE_TYPE_VIDEO);
        ASSERT_EQ(settings.size(), 1u);
        units = {{camera, settings.front()}};
    }

    // The references to the emulated camera are dropped before the base fixture tears down, the
    // reverse of the order in SetUp.
    void TearDown() override
    {
        units.clear();
        camera.reset();
        MachineFixture::TearDown();
    }

    boost::intrusive_ptr<ICaptureSession> MakeSession(const std::shared_ptr<ICaptureClock>& clock)
    {
        return DShow::CreateCaptureSession(CaptureSessionInitializer{units, factory, clock});
    }

    // Counts lines that equal `text` in full and have error severity, so a test can tell one
    // report from a repeated one. Each comparison adds 0 or 1.
    int ErrorLines(const LogCapture& log, const std::string& text) const
    {
        int count = 0;
        for (const auto& line : log.Lines())
            count += line.severity == google::GLOG_ERROR && line.text == text;
        return count;
    }

    // Declared before `observer`, which is constructed from it: members are initialised in the
    // order of declaration and destroyed in reverse.
    EventJournal journal;
    RecordingSessionObserver observer{journal};
    boost::intrusive_ptr<Proc::IProcessorFactory> factory = Proc::ProcessorFactory::Create();
    boost::intrusive_ptr<DShow::ICaptureDeviceDShow> camera;
    CaptureUnits units;
};

TEST_F(SessionRobustness, AnythingThrownOnTheWorkerIsLoggedAndEndsTheStartUp)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string line;
    };
    // The text of std::bad_alloc differs between standard libraries, so it is asked for and not
    // spelled out. An int has no what(), which leaves the fixed "Unknown error".
    const Case cases[] = {
        {"host error", [] { throw std::runtime_error("clock failed"); }, "clock failed"},
        {"allocation failure", [] { throw std::bad_alloc(); }, std::bad_alloc().what()},
        {"no std::exception", [] { throw 42; }, "Unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log(30);
        // A journal and an observer for each round keep one case's events out of the next. Both
        // are declared before the session and so outlive it.
        EventJournal events;
        RecordingSessionObserver watcher{events};
        const boost::intrusive_ptr<ICaptureSession> session = MakeSession(std::make_shared<FailingClock>(c.raise));
        // Start returns once the worker signalled: it would wait out its limit otherwise.
        session->Start(&watcher);
        // One error event and nothing else: the video stream was never reported as started.
        EXPECT_EQ(events.Events(), (std::vector<std::string>{"error 0"}));
        EXPECT_EQ(ErrorLines(log, c.line), 1);
        EXPECT_TRUE(log.Contains("Session configure error"));
        EXPECT_FALSE(log.Contains("Session creation time has expired"));
        // Stop has to cope with a session whose start-up failed.
        session->Stop();
    }
}

TEST_F(SessionRobustness, ObserverThrowingFromTheDeviceReleaseIsLogged)
{
    ThrowingReleaseObserver throwing;
    RecordingDeviceObserver recording{journal};
    // Both observers hang on the same device, so "released Camera" in the journal shows that one
    // observer's exception did not cost the other its notification.
    camera->AddObserver(&recording);
    camera->AddObserver(&throwing);
    LogCapture log(30);
    const boost::intrusive_ptr<ICaptureSession> session = MakeSession(SteadyCaptureClock::Create());
    session->Start(&observer);
    // The session observer and the device observer write to one journal, which fixes the order
    // between them. The camera is already released when Start returns, before Stop is called.
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"acquired Camera", "started video", "released Camera"}));
    EXPECT_EQ(ErrorLines(log, "host observer failed"), 1);
    session->Stop();
    // The camera belongs to the fixture and outlives these local observers, so they must be taken
    // off before the test returns.
    camera->RemoveObserver(&throwing);
    camera->RemoveObserver(&recording);
}

// COM's initialisation belongs to a thread: the session's system settings initialise it on the
// constructing thread, and a release on another thread must not take away that thread's own.
TEST_F(SessionRobustness, SessionReleasedOnAnotherThreadLeavesItsCom)
{
    for (const bool releaserHasCom : {true, false}) {
        SCOPED_TRACE(releaserHasCom ? "releasing thread with COM of its own" : "releasing thread without COM");
        boost::intrusive_ptr<ICaptureSession> session;
        // Made on a thread of its own, whose COM ends with it; it lives on until the release is
        // over, so that no other thread can have its identity meanwhile.
        std::promise<void> made;
        // `made` tells the test that the session exists, `released` lets the maker thread end. The
        // maker does not touch `session` after the first signal, so the other threads can use it
        // without a lock.
        std::promise<void> released;
        std::thread maker([&] {
            const HRESULT own = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            session = MakeSession(SteadyCaptureClock::Create());
            made.set_value();
            released.get_future().wait();
            // Only a successful CoInitializeEx may be balanced by CoUninitialize.
            if (SUCCEEDED(own))
                CoUninitialize();
        });
        made.get_future().wait();
        // FAIL returns from the test, and destroying a thread that is still joinable ends the
        // process, so the maker is let go and joined first.
        if (!session) {
            released.set_value();
            maker.join();
            FAIL() << "no session";
        }

        // Capture and counters start after the session was made, so they cover the release and not
        // the construction.
        LogCapture log(0);
        Emulation::ResetCallCounters();
        HRESULT afterRelease = E_FAIL;
        std::thread releaser([&] {
            if (releaserHasCom) {
                EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
            }
            // Drops the last reference, so the session is destroyed on this thread.
            session.reset();
            if (releaserHasCom) {
                // Still initialised: the thread's own initialisation was left alone.
                afterRelease = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
                // S_FALSE counts as a successful initialisation too, so two calls are needed to
                // balance the two above.
                CoUninitialize();
                CoUninitialize();
            }
        });
        releaser.join();
        released.set_value();
        maker.join();
        if (releaserHasCom) {
            // S_FALSE means COM was still initialised here; had the release undone it, the second
            // call would have returned S_OK.
            EXPECT_EQ(afterRelease, S_FALSE);
        }
        // Read after both threads are joined, so the maker's own CoUninitialize is covered as
        // well. Without COM on the releasing thread, a stray CoUninitialize during the release
        // would be counted here.
        EXPECT_EQ(Emulation::GetCounters().unbalancedUninitializes, 0);
        int warnings = 0;
        for (const auto& line : log.Lines())
            warnings += line.severity == google::GLOG_WARNING && line.text == kComLeftAlone;
        EXPECT_EQ(warnings, 1);
    }
}

} // namespace
