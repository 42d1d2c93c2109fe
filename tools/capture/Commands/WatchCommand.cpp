#include "CommandLine/TextEscape.h"
#include "CommandLine/ToolError.h"
#include "Commands/Commands.h"
#include "Hosting/DeviceDescription.h"
#include "Hosting/Interrupt.h"
#include "Hosting/PluginHost.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/IDeviceMonitorObserver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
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
    if (type & CaptureType::CAPTURE_TYPE_AUDIO)
        text += text.empty() ? "audio" : "+audio";
    return text.empty() ? "none" : text;
}

// One line per event. JSON lines stand alone (one object each, flushed), so a reader can act on
// each as it comes.
void PrintEvent(const char* what, const boost::intrusive_ptr<ICaptureDevice>& device, bool json)
{
    if (json) {
        const QJsonObject event{{"event", what},
            {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
            {"device", DescribeDeviceFormats(device)}};
        std::cout << QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString() << std::endl;
        return;
    }
    std::cout << QDateTime::currentDateTime().toString("HH:mm:ss.zzz").toStdString() << "  "
              << QString(what).leftJustified(7).toStdString() << "  " << TypeText(device->GetType()) << "  \""
              << EscapeText(device->GetName()) << "\"  " << EscapeText(device->GetId()) << std::endl;
}

// Called on the main thread during the monitor's check.
class Printer : public IDeviceMonitorObserver {
public:
    explicit Printer(bool json) : json(json) {}
    void OnDeviceAdded(const boost::intrusive_ptr<ICaptureDevice>& device) override { PrintEvent("found", device, json); }
    void OnDeviceLost(const boost::intrusive_ptr<ICaptureDevice>& device) override { PrintEvent("lost", device, json); }

private:
    const bool json;
};

} // namespace

int RunWatch(PluginHost& host, const Options& options)
{
    const auto& monitor = host.Monitor();
    for (const auto& device : monitor->GetDevices(0xFFFFFFFFu))
        PrintEvent("present", device, options.json);
    Printer printer(options.json);
    monitor->AddObserver(&printer);

    QTimer poll;
    // Output nobody can take (a full disk, a reader gone) ends the watch: it would go on unseen.
    QObject::connect(&poll, &QTimer::timeout, [] {
        if (WasInterrupted() || !std::cout)
            QCoreApplication::quit();
    });
    poll.start(50);
    if (options.seconds)
        QTimer::singleShot(static_cast<int>(*options.seconds * 1000), [] { QCoreApplication::quit(); });
    else if (!options.quiet)
        std::cerr << "Watching for devices; Ctrl-C ends." << std::endl;
    QCoreApplication::exec();
    monitor->RemoveObserver(&printer);
    return std::cout ? 0 : EXIT_RUN_FAILURE;
}

} // namespace Capture
} // namespace Kestrix
