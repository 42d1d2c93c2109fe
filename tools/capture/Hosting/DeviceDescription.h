#pragma once

#include "CaptureInterfaces/ICaptureDevice.h"

#include <QJsonObject>
#include <boost/intrusive_ptr.hpp>

#include <cstddef>
#include <ostream>

namespace Kestrix {
namespace Capture {

class PluginHost;

// A device as 'devices' shows it: name, id, type, every settings object and the kinds of system
// settings a session on it finds. The JSON form is the documented one (docs/schemas/devices.json).
QJsonObject DescribeDevice(PluginHost& host, const boost::intrusive_ptr<Quenda::Kestrix::ICaptureDevice>& device);
// The same without system settings, which need a session: for a device just lost, and inside a
// monitor's notification.
QJsonObject DescribeDeviceFormats(const boost::intrusive_ptr<Quenda::Kestrix::ICaptureDevice>& device);
void PrintDevice(std::ostream& out, std::size_t index, const QJsonObject& device);

} // namespace Capture
} // namespace Kestrix
