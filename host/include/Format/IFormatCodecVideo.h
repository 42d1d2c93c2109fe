#pragma once

#include "Core/HostApi.h"
#include "Core/IRefCountable.h"
#include "Format/FrameInfo.h"
#include "Format/PixFmt.h"

#include <boost/intrusive_ptr.hpp>
#include <boost/rational.hpp>

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace Quenda {
namespace Proc {

// A video format: codec, frame size, pixel aspect ratio, pixel format, frame rate. A plain value
// object without locks: whoever shares one must not change it while another thread reads it;
// Clone gives a copy of one's own.
class QUENDA_HOST_API IFormatCodecVideo : public virtual IRefCountable {
public:
    // A new object of its own: no codec, 0x0, aspect 1/1, no pixel format, rate 0/1.
    static boost::intrusive_ptr<IFormatCodecVideo> Create();
    // A new, unshared object with every value of this one.
    virtual boost::intrusive_ptr<IFormatCodecVideo> Clone() const = 0;

    virtual void SetCodecId(AVCodecID codecId) = 0;
    virtual AVCodecID GetCodecId() const = 0;

    // Sets the frame size and the pixel (sample) aspect ratio. An aspect with a zero term is
    // unknown to FFmpeg's decoders as well; it is stored as the square 1/1.
    virtual void InitByPixelAspect(std::uint32_t width, std::uint32_t height, std::uint32_t aspectNum,
        std::uint32_t aspectDen) = 0;
    virtual std::uint32_t GetWidth() const = 0;
    virtual std::uint32_t GetHeight() const = 0;
    // Reduced, never with a zero term.
    virtual boost::rational<long long> GetPixelAspect() const = 0;
    // Width times pixel aspect over height; 0/1 while the height is 0.
    virtual boost::rational<long long> GetDisplayAspect() const = 0;
    // Width, height and the reduced pixel aspect.
    virtual FrameInfo GetFrameInfo() const = 0;

    // PIX_FMT_NONE leaves the pixel format open.
    virtual void SetPixelFormat(PixFmt format) = 0;
    virtual PixFmt GetPixelFormat() const = 0;

    // Frames per second.
    virtual void SetFrameRate(const boost::rational<long long>& rate) = 0;
    virtual boost::rational<long long> GetFrameRate() const = 0;

protected:
    IFormatCodecVideo();
    ~IFormatCodecVideo() override;
};

} // namespace Proc
} // namespace Quenda
