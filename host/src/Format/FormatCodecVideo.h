/*
 * Holds the parameters of a video stream. InitByPixelAspect sets size and pixel shape together,
 * and the display aspect and FrameInfo are worked out from them at each call. For example, 720x576
 * with pixel aspect 16/15 gives 5/4 * 16/15 = 4/3.
 */
#pragma once

#include "Core/RefCountImpl.h"
#include "Format/IFormatCodecVideo.h"

namespace Quenda {
namespace Proc {

class FormatCodecVideo : public virtual IFormatCodecVideo {
public:
    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    boost::intrusive_ptr<IFormatCodecVideo> Clone() const override;
    void SetCodecId(AVCodecID value) override { codecId = value; }
    AVCodecID GetCodecId() const override { return codecId; }
    void InitByPixelAspect(std::uint32_t width, std::uint32_t height, std::uint32_t aspectNum,
        std::uint32_t aspectDen) override;
    std::uint32_t GetWidth() const override { return width; }
    std::uint32_t GetHeight() const override { return height; }
    boost::rational<long long> GetPixelAspect() const override { return pixelAspect; }
    boost::rational<long long> GetDisplayAspect() const override;
    FrameInfo GetFrameInfo() const override;
    void SetPixelFormat(PixFmt value) override { pixelFormat = value; }
    PixFmt GetPixelFormat() const override { return pixelFormat; }
    void SetFrameRate(const boost::rational<long long>& value) override { frameRate = value; }
    boost::rational<long long> GetFrameRate() const override { return frameRate; }

private:
    RefCountImpl refCount;
    AVCodecID codecId = AV_CODEC_ID_NONE;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Stored reduced, so 64/48 is held as 4/3. It is never zero, because InitByPixelAspect turns a
    // 0 in either term into 1/1.
    boost::rational<long long> pixelAspect{1, 1};
    PixFmt pixelFormat = PIX_FMT_NONE;
    // Zero until set: dividing by it before then makes boost::rational throw.
    boost::rational<long long> frameRate{0, 1};
};

} // namespace Proc
} // namespace Quenda
