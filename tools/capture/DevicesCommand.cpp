/*
 * Lists the capture devices present at the time of the call, either as one JSON document or as
 * numbered text, both built from DescribeDevice.
 */
#include "Commands.h"
#include "DeviceDescription.h"
#include "PluginHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <iostream>

namespace Kestrix {
namespace Capture {

int RunDevices(PluginHost& host, const Options& options)
{
    // All mask bits are set, so no device type is filtered out.
    const auto devices = host.Monitor()->GetDevices(0xFFFFFFFFu);
    if (options.json) {
        QJsonArray list;
        for (const auto& device : devices)
            list.append(DescribeDevice(host, device));
        const QJsonObject document{{"devices", list}};
        std::cout << QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
        return 0;
    }
    if (devices.empty()) {
        std::cout << "No capture devices.\n";
        return 0;
    }
    // The number shown is the device's zero-based position in this list.
    for (std::size_t i = 0; i < devices.size(); ++i)
        PrintDevice(std::cout, i, DescribeDevice(host, devices[i]));
    return 0;
}

} // namespace Capture
} // namespace Kestrix
