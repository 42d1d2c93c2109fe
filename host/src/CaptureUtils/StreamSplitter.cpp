/*
 * Creates the audio and video fan-outs behind their interface, which keeps the Splitter template
 * out of callers' sight. The returned intrusive_ptr takes a reference to the new object.
 */
#include "CaptureUtils/StreamSplitter.h"

#include "Splitter.h"

namespace Quenda {
namespace Kestrix {

IStreamAudio::IStreamAudio() = default;
IStreamAudio::~IStreamAudio() = default;
IStreamVideo::IStreamVideo() = default;
IStreamVideo::~IStreamVideo() = default;

boost::intrusive_ptr<IStreamProviderSplitter<IStreamAudio>> StreamSplitter<IStreamAudio>::Create()
{
    return new Splitter<IStreamAudio>();
}

boost::intrusive_ptr<IStreamProviderSplitter<IStreamVideo>> StreamSplitter<IStreamVideo>::Create()
{
    return new Splitter<IStreamVideo>();
}

} // namespace Kestrix
} // namespace Quenda
