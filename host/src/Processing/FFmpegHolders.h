#pragma once

#include <memory>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace Quenda {
namespace Proc {

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct BufferPoolFree {
    // Buffers still out stay valid; the pool goes when the last comes back.
    void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
};
struct ScaleContextFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

typedef std::unique_ptr<AVFrame, FrameFree> FramePtr;
typedef std::unique_ptr<AVBufferPool, BufferPoolFree> BufferPoolPtr;
typedef std::unique_ptr<SwsContext, ScaleContextFree> ScaleContextPtr;

} // namespace Proc
} // namespace Quenda
