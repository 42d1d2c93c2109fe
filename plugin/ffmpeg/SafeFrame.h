#pragma once

extern "C" {
#include <libavutil/frame.h>
}

namespace Quenda {
namespace Proc {

// Owns one AVFrame. A frame handed in stays the caller's structure: only its data references
// are dropped. One thread at a time.
class SafeFrame {
public:
    // Null allocates a frame (MemoryException when that fails); a frame handed in is borrowed,
    // as Borrowing says at the call.
    explicit SafeFrame(AVFrame* external = nullptr);
    // Holds the caller's frame for one use: the structure stays the caller's and is not freed,
    // only the data references put in it meanwhile are dropped, so a frame can be reused from
    // one decode to the next without a new allocation. Null allocates, as above.
    static SafeFrame Borrowing(AVFrame* callers) { return SafeFrame(callers); }
    ~SafeFrame();

    SafeFrame(SafeFrame&& other) noexcept;
    SafeFrame& operator=(SafeFrame&& other) noexcept;
    SafeFrame(const SafeFrame&) = delete;
    SafeFrame& operator=(const SafeFrame&) = delete;

    AVFrame* Get() const noexcept { return frame; }
    AVFrame* operator->() const noexcept { return frame; }

private:
    void Free() noexcept;

    AVFrame* frame = nullptr;
    bool external = false;
};

} // namespace Proc
} // namespace Quenda
