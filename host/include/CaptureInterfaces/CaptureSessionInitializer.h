#pragma once

#include <boost/intrusive_ptr.hpp>

#include <memory>
#include <utility>
#include <vector>

namespace Quenda {
namespace Proc {
class IProcessorFactory;
}
namespace Kestrix {

class ICaptureClock;
class ICaptureDevice;
class ICaptureSettings;

typedef std::vector<std::pair<boost::intrusive_ptr<ICaptureDevice>, boost::intrusive_ptr<ICaptureSettings>>>
    CaptureUnits;

// What a host hands the capture-session factory; read only while the session is constructed.
struct CaptureSessionInitializer {
    const CaptureUnits& units;
    const boost::intrusive_ptr<Proc::IProcessorFactory>& factory;
    std::shared_ptr<ICaptureClock> clock;
};

} // namespace Kestrix
} // namespace Quenda
