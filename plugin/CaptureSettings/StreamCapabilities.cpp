#include "CaptureSettings/StreamCapabilities.h"

#include "SafeTypes/DShowMoniker.h"

#include <glog/logging.h>

namespace Quenda {
namespace Kestrix {
namespace DShow {

std::optional<StreamCapabilities> StreamCapabilities::Open(const Pin& pin, std::size_t recordSize)
{
    ComPtr<IAMStreamConfig> config;
    if (FAILED(pin.Get()->QueryInterface(IID_IAMStreamConfig, config.PutVoid()))) {
        LOG(ERROR) << "Cannot query IAMStreamConfig";
        return std::nullopt;
    }
    int count = 0;
    int size = 0;
    if (FAILED(config->GetNumberOfCapabilities(&count, &size))) {
        LOG(ERROR) << "Cannot get number of capabilities";
        return std::nullopt;
    }
    if (size < static_cast<int>(recordSize))
        return std::nullopt;
    return StreamCapabilities(std::move(config), count, static_cast<std::size_t>(size));
}

bool StreamCapabilities::Read(int index, SafeMediaType& mediaType)
{
    if (FAILED(config->GetStreamCaps(index, mediaType.Put(), record.data())) || !mediaType.Get()) {
        LOG(ERROR) << "Cannot get stream capability #" << index;
        return false;
    }
    return true;
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
