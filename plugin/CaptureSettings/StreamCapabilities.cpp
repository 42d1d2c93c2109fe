#include "CaptureSettings/StreamCapabilities.h"

#include "SafeTypes/DShowMoniker.h"

#include <glog/logging.h>

namespace Quenda {
namespace Kestrix {
namespace DShow {

namespace {

// The SDK's capability records are 52 (audio) and 128 (video) bytes.
constexpr int kMaxRecordSize = 64 * 1024;

} // namespace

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
    // A size past any record the SDK defines is a driver's garbage, not a buffer to allocate:
    // it is refused like a short one.
    if (size < static_cast<int>(recordSize) || size > kMaxRecordSize)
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
