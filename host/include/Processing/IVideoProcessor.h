#pragma once

#include "Core/HostApi.h"
#include "MediaData/IDataVideo.h"
#include "Processing/IProcessor.h"

#include <boost/intrusive_ptr.hpp>

namespace Quenda {
namespace Proc {

// A processor of video frames. One thread at a time (a capture session's worker).
class QUENDA_HOST_API IVideoProcessor : public virtual IProcessor {
public:
    // Replaces data with the processed data (which may be data itself, untouched). Throws
    // ProcessorException when the frame cannot be processed.
    virtual void Process(boost::intrusive_ptr<IDataVideo>& data) = 0;

protected:
    IVideoProcessor();
    ~IVideoProcessor() override;
};

} // namespace Proc
} // namespace Quenda
