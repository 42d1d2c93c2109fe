#pragma once

#include "Options.h"

#include "CaptureInterfaces/CaptureSessionInitializer.h"
#include "CaptureInterfaces/ICaptureDevice.h"
#include "CaptureInterfaces/ICaptureSettings.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrix {
namespace Capture {

typedef std::vector<boost::intrusive_ptr<Quenda::Kestrix::ICaptureDevice>> DeviceList;

// DEVICE as the user wrote it: an index in the list, an id or a name. kind narrows the search to
// devices offering that capture type (0: any). Throws RunError naming what was asked and what there is.
boost::intrusive_ptr<Quenda::Kestrix::ICaptureDevice> SelectDevice(
    const DeviceList& devices, const std::string& wanted, std::uint32_t kind);

// The (device, settings) pairs a record or snapshot asked for. Throws RunError for a device or
// format that is not there, naming what is offered.
Quenda::Kestrix::CaptureUnits SelectUnits(const DeviceList& devices, const Options& options, bool wantAudio);

// "1280x720" and the rates "30/1, 15/1" of every video settings object, for messages.
std::string DescribeVideoFormats(const boost::intrusive_ptr<Quenda::Kestrix::ICaptureDevice>& device);

} // namespace Capture
} // namespace Kestrix
