#pragma once

#include "Core/IRefCountable.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Quenda {
namespace Kestrix {

class ICaptureSettings;

// A capture device. Immutable once handed out; getters from any thread.
class QUENDA_HOST_API ICaptureDevice : public virtual IRefCountable {
public:
    virtual std::string GetName() = 0;
    // The identity of the device (its moniker display name for DirectShow).
    virtual std::string GetId() = 0;
    // CaptureType flags of the settings it offers.
    virtual std::uint32_t GetType() = 0;
    virtual std::vector<boost::intrusive_ptr<ICaptureSettings>> GetSettings(std::uint32_t mask) = 0;
    virtual std::string GetImplName() = 0;
    // Whether the device is a virtual one (a software source); back-ends may leave it.
    virtual bool IsVirtual();

protected:
    ICaptureDevice();
    ~ICaptureDevice() override;
};

} // namespace Kestrix
} // namespace Quenda
