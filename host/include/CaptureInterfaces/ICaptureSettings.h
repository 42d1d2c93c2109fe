#pragma once

#include "Core/IRefCountable.h"

#include <cstdint>
#include <string>

namespace Quenda {
namespace Kestrix {

// One capture format a device offers. Immutable once handed out; getters from any thread.
class QUENDA_HOST_API ICaptureSettings : public virtual IRefCountable {
public:
    virtual std::string GetDisplayName() = 0;
    // CaptureType::CAPTURE_TYPE_AUDIO or CAPTURE_TYPE_VIDEO.
    virtual std::uint32_t GetType() = 0;
    virtual bool IsDefault() const;

protected:
    ICaptureSettings();
    ~ICaptureSettings() override;
};

} // namespace Kestrix
} // namespace Quenda
