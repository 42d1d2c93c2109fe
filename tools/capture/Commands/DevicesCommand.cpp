/*
 * Lists the capture devices on standard output, either the full list or the single device the
 * options name, as indented JSON or as text. DescribeDevice builds one JSON object for a device
 * and PrintDevice turns that same object into text, so both formats draw on the same description.
 * Failures leave as exceptions, so a normal return is 0.
 */
#include "Commands/Commands.h"
#include "Hosting/DeviceDescription.h"
#include "Hosting/DeviceSelection.h"
#include "Hosting/PluginHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace Kestrix {
namespace Capture {

int RunDevices(PluginHost& host, const Options& options)
{
    const auto devices = host.Monitor()->GetDevices(0xFFFFFFFFu);
    if (!options.device.empty()) {
        // One device, found as every other command finds it; listed under its index.
        const auto wanted = SelectDevice(devices, options.device, 0);
        // The index counts in the full list, so the third device still prints as 2 when shown
        // alone.
        const std::size_t index = static_cast<std::size_t>(
            std::find(devices.begin(), devices.end(), wanted) - devices.begin());
        if (options.json) {
            const QJsonObject document{{"devices", QJsonArray{DescribeDevice(host, wanted)}}};
            std::cout << QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
        } else {
            PrintDevice(std::cout, index, DescribeDevice(host, wanted));
        }
        return 0;
    }
    if (options.json) {
        QJsonArray list;
        for (const auto& device : devices)
            list.append(DescribeDevice(host, device));
        const QJsonObject document{{"devices", list}};
        std::cout << QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
        return 0;
    }
    // Text output needs a sentence here; JSON has already returned with an empty "devices" array.
    if (devices.empty()) {
        std::cout << "No capture devices.\n";
        return 0;
    }
    for (std::size_t i = 0; i < devices.size(); ++i)
        PrintDevice(std::cout, i, DescribeDevice(host, devices[i]));
    return 0;
}

} // namespace Capture
} // namespace Kestrix
