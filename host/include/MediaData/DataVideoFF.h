#pragma once

#include "Core/HostApi.h"
#include "Core/RefCountImpl.h"
#include "MediaData/IDataVideo.h"

#include <boost/intrusive_ptr.hpp>

namespace Quenda {
namespace Proc {

// Video data over an FFmpeg frame. It holds a new reference to the frame's buffers (no pixel is
// copied), so the caller may unreference or free its own frame at once.
class QUENDA_HOST_API DataVideoFF : public virtual IDataVideo {
public:
    // Throws Core::MemoryException when the reference cannot be made, FormatException for a
    // frame without pixels.
    static boost::intrusive_ptr<IDataVideo> Create(const AVFrame* frame, const FrameInfo& info);

    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    const std::uint8_t* GetData(int plane) const override;
    int GetLineSize(int plane) const override;
    int GetPlaneCount() const override;
    FrameInfo GetFrameInfo() const override { return info; }
    std::int64_t GetDuration() const override { return duration; }
    void SetDuration(std::int64_t value) override { duration = value; }
    std::int64_t GetTimestamp() const override { return timestamp; }
    void SetTimestamp(std::int64_t value) override { timestamp = value; }
    int GetWidth() const override;
    int GetHeight() const override;
    boost::rational<long long> GetPixelAspect() const override;
    const AVFrame* GetFrame() const override { return frame; }
    std::size_t GetBufferSize() const override;
    bool CopyTo(std::uint8_t* buffer, std::size_t size) const override;
    PixFmt GetPixelFormat() const override;

private:
    DataVideoFF(AVFrame* frame, const FrameInfo& info);
    ~DataVideoFF() override;
    DataVideoFF(const DataVideoFF&) = delete;
    DataVideoFF& operator=(const DataVideoFF&) = delete;

    RefCountImpl refCount;
    AVFrame* frame;
    FrameInfo info;
    std::int64_t duration = 0;
    std::int64_t timestamp = 0;
};

} // namespace Proc
} // namespace Quenda
