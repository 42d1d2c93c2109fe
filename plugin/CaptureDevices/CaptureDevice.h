#pragma once

#include "Core/RefCountImpl.h"
#include "Interfaces/ICaptureDeviceDShow.h"
#include "SafeTypes/DShowMoniker.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Quenda {
namespace Kestrix {
namespace DShow {

// One DirectShow capture device. Everything but the observer list is settled by the constructor,
// which walks the capture pins of the device's filter on the enumerating thread (COM initialised);
// afterwards the getters take no lock and may be called from any thread.
class CaptureDevice : public virtual ICaptureDeviceDShow {
public:
    static boost::intrusive_ptr<ICaptureDeviceDShow> Create(const Moniker& moniker);

    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    std::string GetName() override;
    std::string GetId() override;
    std::uint32_t GetType() override;
    // The settings whose type shares a bit with mask, audio first (most channels first), then
    // video (largest first). CAPTURE_TYPE_DEFAULT in the mask puts a new default copy of the
    // first of them in front.
    std::vector<boost::intrusive_ptr<ICaptureSettings>> GetSettings(std::uint32_t mask) override;
    std::string GetImplName() override;
    const Moniker& GetMoniker() const override;

private:
    explicit CaptureDevice(const Moniker& moniker);
    ~CaptureDevice() override;

    RefCountImpl refCount;
    Moniker moniker;
    std::string name;
    std::string id;
    std::uint32_t type;
    std::vector<boost::intrusive_ptr<ICaptureSettings>> settings;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
