#pragma once

#include "Core/HostApi.h"
#include "Core/IRefCountable.h"
#include "Format/FrameInfo.h"
#include "Format/PixFmt.h"

#include <boost/rational.hpp>

#include <cstddef>
#include <cstdint>

struct AVFrame;

namespace Quenda {
namespace Proc {

// One captured video frame with its capture time. The pixels never change; the producer sets
// the times before it pushes the object, consumers only read (from any thread).
class QUENDA_HOST_API IDataVideo : public virtual IRefCountable {
public:
    // Start of a plane and its line size in bytes; null and 0 for a plane the format lacks.
    virtual const std::uint8_t* GetData(int plane) const = 0;
    virtual int GetLineSize(int plane) const = 0;
    virtual int GetPlaneCount() const = 0;
    // Geometry the producer labelled the frame with.
    virtual FrameInfo GetFrameInfo() const = 0;
    // Microseconds.
    virtual std::int64_t GetDuration() const = 0;
    virtual void SetDuration(std::int64_t duration) = 0;
    // Microseconds of the capture clock.
    virtual std::int64_t GetTimestamp() const = 0;
    virtual void SetTimestamp(std::int64_t timestamp) = 0;
    // Size of the pixels held (the frame's own, which is what the planes hold).
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual boost::rational<long long> GetPixelAspect() const = 0;
    // The frame itself, for converters and consumers that take FFmpeg frames; never null.
    virtual const AVFrame* GetFrame() const = 0;
    // Bytes the pixels take when packed without padding (CopyTo's size).
    virtual std::size_t GetBufferSize() const = 0;
    // Packs the planes into buffer; false when size is below GetBufferSize().
    virtual bool CopyTo(std::uint8_t* buffer, std::size_t size) const = 0;
    virtual PixFmt GetPixelFormat() const = 0;

protected:
    IDataVideo();
    ~IDataVideo() override;
};

} // namespace Proc
} // namespace Quenda
