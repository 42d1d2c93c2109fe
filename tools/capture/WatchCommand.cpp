/*
 * Lists the devices already present, then prints a timestamped line for each one found or lost
 * until the time limit or an interrupt ends the event loop. The monitor reports changes through an
 * observer registered only while that loop runs.
 */
#include "Commands.h"
#include "Interrupt.h"
#include "PluginHost.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/IDeviceMonitorObserver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <iostream>

namespace Kestrix {
namespace Capture {
namespace {

using namespace Quenda::Kestrix;

std::string TypeText(std::uint32_t type)
{
    std::string text;
    if (type & CaptureType::CAPTURE_TYPE_VIDEO)
        text = "video";
    // With both bits set the result is "video+audio"; with neither, "none".
    if (type & CaptureType::CAPTURE_TYPE_AUDIO)
        text += text.empty() ? "audio" : "+audio";
    return text.empty() ? "none" : text;
}

void PrintEvent(const char* what, const boost::intrusive_ptr<ICaptureDevice>& device)
{
    std::cout << QDateTime::currentDateTime().toString("HH:mm:ss.zzz").toStdString() << "  " << what << "  "
              << TypeText(device->GetType()) << "  \"" << device->GetName() << "\"  " << device->GetId() << std::endl;
}

// Called on the main thread during the monitor's check.
class Printer : public IDeviceMonitorObserver {
public:
    void OnDeviceAdded(const boost::intrusive_ptr<ICaptureDevice>& device) override { PrintEvent("found", device); }
    void OnDeviceLost(const boost::intrusive_ptr<ICaptureDevice>& device) override { PrintEvent("lost ", device); }
};

} // namespace

int RunWatch(PluginHost& host, const Options& options)
{
    const auto& monitor = host.Monitor();
    for (const auto& device : monitor->GetDevices(0xFFFFFFFFu))
        PrintEvent("present", device);
    Printer printer;
    // The monitor is given the address of a local, so the observer has to be removed before this
    // function returns.
    monitor->AddObserver(&printer);

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        if (WasInterrupted())
            QCoreApplication::quit();
    });
    // The interrupt is polled from the event loop, so Ctrl-C takes effect within about 50 ms while
    // the loop is responsive.
    poll.start(50);
    // Fractions of a second count down to the millisecond: 1.5 gives 1500.
    if (options.seconds)
        QTimer::singleShot(static_cast<int>(*options.seconds * 1000), [] { QCoreApplication::quit(); });
    else
        std::cout << "Watching for devices; Ctrl-C ends." << std::endl;
    QCoreApplication::exec();
    monitor->RemoveObserver(&printer);
    return 0;
}

} // namespace Capture
} // namespace Kestrix
