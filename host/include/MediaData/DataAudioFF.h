#pragma once

#include "Core/HostApi.h"
#include "Core/RefCountImpl.h"
#include "MediaData/IDataAudio.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace Quenda {
namespace Proc {

// Audio data holding a copy of the samples, so the producer's buffer may go right after.
class QUENDA_HOST_API DataAudioFF : public virtual IDataAudio {
public:
    // Copies size bytes from buffer. Throws FormatException for a negative size or a null buffer
    // with a size, Core::MemoryException when the copy cannot be allocated.
    static boost::intrusive_ptr<IDataAudio> CreateByBuffer(
        const SampleInfo& info, const std::uint8_t* buffer, int size);

    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    const std::uint8_t* GetData() const override;
    std::size_t GetSize() const override { return samples.size(); }
    SampleInfo GetSampleInfo() const override { return info; }
    std::int64_t GetSampleCount() const override;
    std::int64_t GetDuration() const override { return duration; }
    void SetDuration(std::int64_t value) override { duration = value; }
    std::int64_t GetTimestamp() const override { return timestamp; }
    void SetTimestamp(std::int64_t value) override { timestamp = value; }

private:
    DataAudioFF(const SampleInfo& info, std::vector<std::uint8_t> samples);
    ~DataAudioFF() override;

    RefCountImpl refCount;
    SampleInfo info;
    std::vector<std::uint8_t> samples;
    std::int64_t duration = 0;
    std::int64_t timestamp = 0;
};

} // namespace Proc
} // namespace Quenda
