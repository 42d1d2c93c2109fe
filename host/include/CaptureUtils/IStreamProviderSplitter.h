#pragma once

#include "CaptureUtils/IStreamProvider.h"

namespace Quenda {
namespace Kestrix {

// A producer pushes into the Stream side (format, data, stop); every consumer attached on the
// provider side receives it (see IStreamProvider). Data pushed after StopStream is dropped.
template <class Stream>
class IStreamProviderSplitter : public virtual Stream, public virtual IStreamProvider<Stream> {
protected:
    ~IStreamProviderSplitter() override = default;
};

} // namespace Kestrix
} // namespace Quenda
