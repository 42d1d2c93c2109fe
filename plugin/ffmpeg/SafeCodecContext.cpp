/*
 * Creates a decoder context, optionally filled from stream parameters, and closes its decoder
 * separately from freeing it.
 */
#include "ffmpeg/SafeCodecContext.h"

#include "core/ProcException.h"
#include "core/Raise.h"

#include <boost/exception/info.hpp>

namespace Quenda {
namespace Proc {

namespace {

// FFmpeg nulls the pointer it is given; here that is only the local parameter.
void FreeCodecContext(AVCodecContext* context)
{
    avcodec_free_context(&context);
}

} // namespace

SafeCodecContext::SafeCodecContext(const AVCodecParameters* parameters)
    : context(nullptr, &FreeCodecContext)
{
    AVCodecContext* created = avcodec_alloc_context3(nullptr);
    if (created == nullptr)
        KESTRIX_RAISE(ParserException(), "Can't create empty context");
    // The member does not own the context yet, so a failure has to free it before raising.
    if (parameters != nullptr && avcodec_parameters_to_context(created, parameters) < 0) {
        avcodec_free_context(&created);
        KESTRIX_RAISE(ParserException(), "Can't fill codec context params");
    }
    context.reset(created);
}

void SafeCodecContext::CloseDecoder() noexcept
{
    if (!context || avcodec_is_open(context.get()) == 0)
        return;
    avcodec_flush_buffers(context.get());
    avcodec_close(context.get());
}

} // namespace Proc
} // namespace Quenda
