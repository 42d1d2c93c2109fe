#pragma once

#include "CaptureInterfaces/ICaptureSettings.h"

#include <boost/intrusive_ptr.hpp>
#include <boost/rational.hpp>

#include <string>
#include <vector>

namespace Quenda {
namespace Proc {
class IFormatCodecVideo;
}
namespace Kestrix {

class QUENDA_HOST_API IVideoCaptureSettings : public virtual ICaptureSettings {
public:
    // boost::format text of a video display name: width first, height second.
    static const std::string DISPLAY_NAME_FORMAT;

    virtual boost::intrusive_ptr<Proc::IFormatCodecVideo> GetFormat() = 0;
    virtual std::vector<boost::rational<long long>> GetFrameRates() = 0;
    virtual void SetFrameRate(const boost::rational<long long>& rate) = 0;

protected:
    IVideoCaptureSettings();
    ~IVideoCaptureSettings() override;
};

} // namespace Kestrix
} // namespace Quenda
