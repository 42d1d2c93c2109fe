#pragma once

#include "Core/HostApi.h"
#include "Core/IRefCountable.h"
#include "Format/SampleInfo.h"

#include <cstddef>
#include <cstdint>

namespace Quenda {
namespace Proc {

// A block of captured audio samples with its capture time. The samples never change; the
// producer sets the times before it pushes the object, consumers only read (from any thread).
class QUENDA_HOST_API IDataAudio : public virtual IRefCountable {
public:
    // The interleaved samples; null when the size is 0.
    virtual const std::uint8_t* GetData() const = 0;
    // In bytes.
    virtual std::size_t GetSize() const = 0;
    virtual SampleInfo GetSampleInfo() const = 0;
    // Samples per channel the buffer holds; 0 when the sample size is not known.
    virtual std::int64_t GetSampleCount() const = 0;
    // Microseconds.
    virtual std::int64_t GetDuration() const = 0;
    virtual void SetDuration(std::int64_t duration) = 0;
    // Microseconds of the capture clock.
    virtual std::int64_t GetTimestamp() const = 0;
    virtual void SetTimestamp(std::int64_t timestamp) = 0;

protected:
    IDataAudio();
    ~IDataAudio() override;
};

} // namespace Proc
} // namespace Quenda
