#include "CaptureSession/CaptureSession.h"

#include "CaptureSession/CaptureUnits.h"
#include "CaptureInterfaces/IDeviceSystemSettings.h"
#include "CaptureUtils/IStreamProvider.h"
#include "Format/ImplNames.h"
#include "Processing/IProcessorFactory.h"
#include "Processing/SettingsColorspaceConverter.h"
#include "core/ExceptionLog.h"
#include "core/Raise.h"

#include <boost/chrono.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread_time.hpp>
#include <glog/logging.h>

namespace Quenda {
namespace Kestrix {
namespace DShow {

namespace {

// Marks a device as in a session's start-up for the guard's lifetime; the device monitor holds
// its checks back meanwhile.
class DeviceUseGuard {
public:
    explicit DeviceUseGuard(const boost::intrusive_ptr<ICaptureDeviceDShow>& device)
        : device(device)
    {
        if (this->device)
            this->device->Notify(
                std::bind(&ICaptureDeviceDShowObserver::OnDeviceAcquired, std::placeholders::_1, Plain(this->device)));
    }
    // A destructor is noexcept: an observer's exception must end here, not in std::terminate.
    ~DeviceUseGuard()
    {
        if (!device)
            return;
        try {
            device->Notify(
                std::bind(&ICaptureDeviceDShowObserver::OnDeviceReleased, std::placeholders::_1, Plain(device)));
        } catch (const std::exception& error) {
            LogException(error);
        } catch (...) {
            LogUnknownException();
        }
    }
    DeviceUseGuard(const DeviceUseGuard&) = delete;
    DeviceUseGuard& operator=(const DeviceUseGuard&) = delete;

private:
    static const ICaptureDevice* Plain(const boost::intrusive_ptr<ICaptureDeviceDShow>& device)
    {
        return device.get();
    }

    boost::intrusive_ptr<ICaptureDeviceDShow> device;
};

boost::intrusive_ptr<Proc::IVideoProcessor> CreateConverter(const CaptureSessionInitializer& initializer)
{
    if (!initializer.factory)
        KESTRIX_RAISE_LOGIC("No processor factory for the colour-space converter");
    const boost::intrusive_ptr<Proc::IProcessor> processor = initializer.factory->CreateProcessor(
        Proc::SettingsColorspaceConverter::CLASS_ID, Proc::ImplNames::DEFAULT, boost::intrusive_ptr<IRefCountable>());
    boost::intrusive_ptr<Proc::IVideoProcessor> converter(dynamic_cast<Proc::IVideoProcessor*>(processor.get()));
    if (!converter)
        KESTRIX_RAISE_LOGIC("The processor factory gave no video processor for the colour-space converter");
    return converter;
}

void PublishError(CaptureSession* session)
{
    session->Notify(std::bind(&ICaptureSessionObserver::OnSessionError, std::placeholders::_1,
        static_cast<const ICaptureSessionObservable*>(session), ICaptureSessionObserver::ErrorType(0)));
}

} // namespace

CaptureSession::CaptureSession(const CaptureSessionInitializer& initializer, const SessionLimits& limits)
    : limits(limits)
{
    const AudioCaptureUnit audioUnit = FindAudioCaptureUnit(initializer.units);
    const VideoCaptureUnit videoUnit = FindVideoCaptureUnit(initializer.units);
    systemSettings = std::make_unique<SystemSettingsProvider>(audioUnit.IsComplete() ? audioUnit.device : nullptr,
        videoUnit.IsComplete() ? videoUnit.device : nullptr);
    const std::shared_ptr<ICaptureClock> clock = initializer.clock;
    const boost::intrusive_ptr<Proc::IVideoProcessor> converter = CreateConverter(initializer);
    worker = std::make_shared<CaptureWorker>(audioUnit, videoUnit, clock, converter);
}

CaptureSession::~CaptureSession()
{
    Close();
    VLOG(30) << "Session dead";
    // A worker that Stop could not end keeps its share of the worker state and ends on its own
    // once it sees the session closed.
    if (thread.joinable())
        thread.detach();
}

std::string CaptureSession::GetImplName() const
{
    return Proc::ImplNames::DIRECTSHOW;
}

std::vector<boost::intrusive_ptr<IDeviceSystemSettings>> CaptureSession::GetSystemSettings()
{
    return systemSettings->GetSettings();
}

void CaptureSession::Start(ICaptureSessionObserver* observer)
{
    AddObserver(observer);
    // With Boost.Thread's default version, move-assigning a running thread detaches it rather
    // than ending the process: two workers would then share one worker state and one input, and
    // one would run on what the other frees, a use-after-free. So a second Start is refused.
    if (startCalled.exchange(true)) {
        LOG(WARNING) << "Session already started";
        return;
    }
    try {
        TryStart();
    } catch (const Exception& error) {
        LogException(error);
        PublishError(this);
    }
}

void CaptureSession::TryStart()
{
    VLOG(30) << "Session try starting...";
    const VideoCaptureUnit& videoUnit = worker->GetVideoUnit();
    const AudioCaptureUnit& audioUnit = worker->GetAudioUnit();
    const DeviceUseGuard videoGuard(videoUnit.IsComplete() ? videoUnit.device : nullptr);
    const DeviceUseGuard audioGuard(audioUnit.IsComplete() ? audioUnit.device : nullptr);

    const boost::lock_guard<boost::mutex> lock(startMutex);
    const std::shared_ptr<CaptureWorker> running = worker;
    {
        const boost::lock_guard<boost::mutex> guard(threadMutex);
        thread = boost::thread([running]() { running->Run(); });
    }

    // Once the limit has found no stream prepared the start-up has failed, whatever a packet
    // read meanwhile prepares before Close stops the worker: a session being closed is never
    // reported started.
    bool givenUp = false;
    if (!WaitForStartUp()) {
        LOG(WARNING) << "Session creation time has expired";
        if (!worker->ContinueWithPreparedStreams()) {
            givenUp = true;
            LOG(WARNING) << "Trying close";
            Close();
            if (!JoinWorker()) {
                LOG(WARNING) << "Session thread interrupted on initialization";
                InterruptWorker();
            } else {
                VLOG(30) << "Session closed due time out";
            }
        }
    }

    if (!worker->IsStopRequested()) {
        const CaptureWorker::Splitters splitters = worker->GetSplitters();
        if (givenUp || (!splitters.audio && !splitters.video)) {
            VLOG(30) << "Session configure error";
            PublishError(this);
        } else {
            VLOG(30) << "Session run";
            // Each observer gets providers of its own for the length of its call.
            const ICaptureSessionObservable* const session = this;
            Notify([session, &splitters](ICaptureSessionObserver* observer) {
                observer->OnSessionStarted(session, boost::intrusive_ptr<IStreamProvider<IStreamAudio>>(splitters.audio),
                    boost::intrusive_ptr<IStreamProvider<IStreamVideo>>(splitters.video));
            });
        }
    }
}

bool CaptureSession::WaitForStartUp()
{
    return worker->WaitUntilStarted(boost::chrono::steady_clock::now() + limits.startUp);
}

void CaptureSession::Stop()
{
    if (stopCalled.exchange(true))
        return;
    VLOG(30) << "Session going down";
    worker->RequestStop();
    const CaptureWorker::Splitters splitters = worker->GetSplitters();
    if (splitters.video)
        splitters.video->StopStream();
    if (splitters.audio)
        splitters.audio->StopStream();
    if (!JoinWorker()) {
        LOG(WARNING) << "Session thread still running, force close";
        Close();
        if (!JoinWorker()) {
            LOG(WARNING) << "Session thread interrupted on shutdown";
            InterruptWorker();
        }
    }
    VLOG(30) << "Session stopped";
    Notify(std::bind(&ICaptureSessionObserver::OnSessionStopped, std::placeholders::_1,
        static_cast<const ICaptureSessionObservable*>(this)));
}

bool CaptureSession::JoinWorker()
{
    // Stop may run while Start is still launching or giving up on the worker: the thread object
    // is touched by one of them at a time.
    const boost::lock_guard<boost::mutex> guard(threadMutex);
    return !thread.joinable()
        || thread.timed_join(boost::get_system_time() + boost::posix_time::microseconds(limits.join.count()));
}

void CaptureSession::InterruptWorker()
{
    const boost::lock_guard<boost::mutex> guard(threadMutex);
    thread.interrupt();
}

void CaptureSession::Close()
{
    worker->Close();
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
