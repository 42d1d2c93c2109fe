#pragma once

#include "CaptureUtils/IStreamAudio.h"
#include "CaptureUtils/IStreamProviderSplitter.h"
#include "CaptureUtils/IStreamVideo.h"
#include "Core/HostApi.h"

#include <boost/intrusive_ptr.hpp>

namespace Quenda {
namespace Kestrix {

// Makers of the host's stream splitters; each call gives a new splitter.
template <class Stream>
class StreamSplitter;

template <>
class QUENDA_HOST_API StreamSplitter<IStreamAudio> {
public:
    static boost::intrusive_ptr<IStreamProviderSplitter<IStreamAudio>> Create();
};

template <>
class QUENDA_HOST_API StreamSplitter<IStreamVideo> {
public:
    static boost::intrusive_ptr<IStreamProviderSplitter<IStreamVideo>> Create();
};

} // namespace Kestrix
} // namespace Quenda
