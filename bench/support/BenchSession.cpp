/*
 * Registers an emulated camera and microphone, finds them again by id through the device monitor,
 * and keeps each with its first settings object as a unit. MakeSession builds a capture session
 * from those units, so it depends on the constructor having found both. The destructor undoes the
 * set-up in an order that matters. Two helpers read the process's CPU time and convert durations.
 */
#include "support/BenchSession.h"

#include "CaptureInterfaces/CaptureType.h"

#include "CaptureInterfaces/CaptureSessionInitializer.h"
#include "CaptureSession/CaptureSession.h"
#include "CaptureUtils/SteadyCaptureClock.h"
#include "DeviceMonitor/DeviceMonitorDShow.h"
#include "Emulation/DeviceBuilders.h"
#include "Host/DeviceListener.h"
#include "Platform/Com.h"
#include "support/BenchApplication.h"
#include "Processing/ProcessorFactory.h"

#include <sys/resource.h>

namespace Quenda {
namespace Bench {

namespace {

const std::string kCameraId = "@device:pnp:kestrix-bench-camera";
const std::string kMicrophoneId = "@device:cm:kestrix-bench-microphone";

} // namespace

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed apart, then joined: 1 s + 2 s and 600000 us + 700000 us
    // give 4.3.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

BenchDevices::BenchDevices(const GUID& subtype)
{
    // 10000000 / 30 truncates to 333333, the length of one frame in units of 100 ns.
    Emulation::Device camera = Emulation::MakeDevice(Emulation::Category::Video, "Bench camera", kCameraId,
        {Emulation::CapturePin(Emulation::RecordKind::Video,
            {Emulation::VideoCapability(
                kWidth, kHeight, 10000000 / kFramesPerSecond, 10000000 / kFramesPerSecond, subtype)})});
    // Raw: the cheapest of the emulated patterns that still varies across the frame (what the
    // pattern generator costs is measured apart anyway). JPEG: a busy picture, as the decoder
    // meets from a camera.
    camera.input.pattern =
        subtype == MEDIASUBTYPE_MJPG ? Emulation::VideoPattern::TestSrc2 : Emulation::VideoPattern::SmpteBars;
    cameraId = Emulation::Machine::Instance().AddDevice(camera);
    microphoneId = Emulation::Machine::Instance().AddDevice(Emulation::MakeDevice(Emulation::Category::Audio,
        "Bench microphone", kMicrophoneId,
        {Emulation::CapturePin(
            Emulation::RecordKind::Audio, {Emulation::AudioCapability(kChannels, kSampleRate, 16)})}));

    Application();
    // S_FALSE, for a thread already initialised, counts as success too and needs its own
    // CoUninitialize. A failure, such as a different apartment model, must not be balanced by one,
    // so the flag keeps the outcome for the destructor.
    comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    monitor = new Kestrix::DShow::DeviceMonitorDShow(Kestrix::DeviceListener::Create());
    // Video comes first, so the camera's unit precedes the microphone's.
    for (const std::pair<std::uint32_t, std::string>& wanted :
        {std::make_pair(std::uint32_t(Kestrix::CaptureType::CAPTURE_TYPE_VIDEO), kCameraId),
            std::make_pair(std::uint32_t(Kestrix::CaptureType::CAPTURE_TYPE_AUDIO), kMicrophoneId)}) {
        for (const boost::intrusive_ptr<Kestrix::ICaptureDevice>& device : monitor->GetDevices(wanted.first)) {
            if (device->GetId() != wanted.second)
                continue;
            const std::vector<boost::intrusive_ptr<Kestrix::ICaptureSettings>> settings =
                device->GetSettings(wanted.first);
            // A device without settings adds no unit, which leaves fewer than the 2 that
            // MakeSession requires.
            if (!settings.empty())
                units.emplace_back(device, settings.front());
        }
    }
}

BenchDevices::~BenchDevices()
{
    // The references held here go before CoUninitialize, since COM objects must not be released
    // after it. The emulated devices are removed last, once this object no longer refers to them.
    units.clear();
    monitor.reset();
    if (comInitialized)
        CoUninitialize();
    Emulation::Machine::Instance().RemoveDevice(cameraId);
    Emulation::Machine::Instance().RemoveDevice(microphoneId);
}

boost::intrusive_ptr<Kestrix::ICaptureSession> BenchDevices::MakeSession() const
{
    if (units.size() != 2)
        return nullptr;
    const boost::intrusive_ptr<Proc::IProcessorFactory> factory = Proc::ProcessorFactory::Create();
    return new Kestrix::DShow::CaptureSession(
        Kestrix::CaptureSessionInitializer{units, factory, Kestrix::SteadyCaptureClock::Create()});
}

} // namespace Bench
} // namespace Quenda
