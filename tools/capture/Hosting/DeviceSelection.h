#pragma once

#include "CommandLine/Options.h"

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

// DEVICE as the user wrote it: an index in the list, an id, a name, or a part of a name in any
// case when it names exactly one device. kind narrows the search to devices offering that capture
// type (0: any). Throws RunError naming what was asked and the candidates or what there is.
boost::intrusive_ptr<Quenda::Kestrix::ICaptureDevice> SelectDevice(
    const DeviceList& devices, const std::string& wanted, std::uint32_t kind);

// The (device, settings) pairs a record or snapshot asked for. Throws RunError for a device or
// format that is not there, naming what is offered.
Quenda::Kestrix::CaptureUnits SelectUnits(const DeviceList& devices, const Options& options, bool wantAudio);

// "1280x720 at 30 (30/1), 15 (15/1); …" for every video settings object, for messages.
std::string DescribeVideoFormats(const boost::intrusive_ptr<Quenda::Kestrix::ICaptureDevice>& device);

} // namespace Capture
} // namespace Kestrix
