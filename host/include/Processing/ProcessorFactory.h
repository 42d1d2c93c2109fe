#pragma once

#include "Core/HostApi.h"
#include "Processing/IProcessorFactory.h"

#include <boost/intrusive_ptr.hpp>

namespace Quenda {
namespace Proc {

// The host's processor factory, with the colour-space converter (libyuv for the common camera
// formats, libswscale for the rest) registered under SettingsColorspaceConverter::CLASS_ID and
// ImplNames::DEFAULT.
class QUENDA_HOST_API ProcessorFactory {
public:
    static boost::intrusive_ptr<IProcessorFactory> Create();
};

} // namespace Proc
} // namespace Quenda
