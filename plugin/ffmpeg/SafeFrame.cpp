/*
 * Holds a frame that is either allocated here or lent by the caller, and the external flag decides
 * how it is let go.
 */
#include "ffmpeg/SafeFrame.h"

#include "core/Raise.h"

#include <boost/exception/info.hpp>

#include <utility>

namespace Quenda {
namespace Proc {

SafeFrame::SafeFrame(AVFrame* handedIn)
    : frame(handedIn)
    , external(handedIn != nullptr)
{
    if (frame == nullptr) {
        frame = av_frame_alloc();
        if (frame == nullptr)
            KESTRIX_RAISE(Core::MemoryException("Unable to allocate memory for AVFrame struct", sizeof(AVFrame)),
                "Unable to allocate memory for AVFrame struct");
    }
}

SafeFrame::~SafeFrame()
{
    Free();
}

// The flag moves with the pointer; otherwise a borrowed frame would be freed as an owned one.
SafeFrame::SafeFrame(SafeFrame&& other) noexcept
    : frame(std::exchange(other.frame, nullptr))
    , external(std::exchange(other.external, false))
{
}

SafeFrame& SafeFrame::operator=(SafeFrame&& other) noexcept
{
    if (this != &other) {
        Free();
        frame = std::exchange(other.frame, nullptr);
        external = std::exchange(other.external, false);
    }
    return *this;
}

void SafeFrame::Free() noexcept
{
    if (external && frame != nullptr) {
        av_frame_unref(frame);
        // Nulling the pointer keeps a borrowed structure away from av_frame_free below, which then
        // handles only frames allocated here.
        frame = nullptr;
    }
    external = false;
    if (frame != nullptr)
        av_frame_free(&frame);
}

} // namespace Proc
} // namespace Quenda
