#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <memory>

namespace Quenda {
namespace Proc {

// Owns one decoder context, freed with avcodec_free_context. One thread at a time.
class SafeCodecContext {
public:
    // Null parameters give an allocated context with default settings and no codec. Throws
    // ParserException when the context cannot be allocated or filled; nothing is left behind.
    explicit SafeCodecContext(const AVCodecParameters* parameters);

    SafeCodecContext(SafeCodecContext&&) noexcept = default;
    SafeCodecContext& operator=(SafeCodecContext&&) noexcept = default;
    SafeCodecContext(const SafeCodecContext&) = delete;
    SafeCodecContext& operator=(const SafeCodecContext&) = delete;

    AVCodecContext* Get() const noexcept { return context.get(); }
    // Flushes and closes the decoder if one is open; the context itself stays allocated. Any
    // further call does nothing: streams sharing one description close the same context, and
    // avcodec_flush_buffers on a closed context reaches internals avcodec_close freed.
    void CloseDecoder() noexcept;
    explicit operator bool() const noexcept { return context != nullptr; }

private:
    typedef void (*ReleaseFunction)(AVCodecContext*);
    std::unique_ptr<AVCodecContext, ReleaseFunction> context;
};

} // namespace Proc
} // namespace Quenda
